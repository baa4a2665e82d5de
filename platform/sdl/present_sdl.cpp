// The SDL presenter: one renderer on the main window with a streaming texture that holds the
// picture. A present updates the texture inside the area only and then draws the whole
// texture into the picture rectangle, so the window keeps what earlier presents showed (the
// renderer's own back buffer is not kept between presents, so each frame is drawn whole).
#include <SDL.h>

#include <cstring>

#include "platform/core/present_internal.h"
#include "platform/sdl/sdl_window.h"

namespace plat::detail {
namespace {

SDL_Renderer* gRenderer = nullptr;
SDL_Texture* gTexture = nullptr;
uint32_t gWindowId = 0;

void Draw() {
  SDL_SetRenderDrawColor(gRenderer, 0, 0, 0, 255);
  SDL_RenderClear(gRenderer);  // the letter-box border
  Rect picture;
  if (GetPictureRect(gWindowId, &picture)) {
    const SDL_Rect to{picture.left, picture.top, picture.right - picture.left, picture.bottom - picture.top};
    SDL_RenderCopy(gRenderer, gTexture, nullptr, &to);
  }
  SDL_RenderPresent(gRenderer);
}

void Close() {
  if (gTexture) SDL_DestroyTexture(gTexture);
  if (gRenderer) SDL_DestroyRenderer(gRenderer);
  gTexture = nullptr;
  gRenderer = nullptr;
  gWindowId = 0;
}

bool Open(uint32_t window, int width, int height) {
  SDL_Window* sdlWindow = SdlWindow(window);
  if (!sdlWindow || gRenderer) return false;
  // The frame pacing is the engine's, so no wait for the display's refresh; a desktop
  // without accelerated rendering gets SDL's software renderer.
  gRenderer = SDL_CreateRenderer(sdlWindow, -1, 0);
  if (!gRenderer) gRenderer = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE);
  if (!gRenderer) return false;
  // The picture's fourth byte is not alpha: a format without alpha ignores it.
  gTexture = SDL_CreateTexture(gRenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!gTexture) {
    Close();
    return false;
  }
  SDL_SetTextureBlendMode(gTexture, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(gTexture, SDL_ScaleModeNearest);
  void* bits = nullptr;
  int pitchBytes = 0;
  if (SDL_LockTexture(gTexture, nullptr, &bits, &pitchBytes) == 0) {
    std::memset(bits, 0, static_cast<size_t>(pitchBytes) * static_cast<size_t>(height));
    SDL_UnlockTexture(gTexture);
  }
  gWindowId = window;
  Draw();
  return true;
}

void Show(const uint32_t* pixels, int pitch, const Rect& area) {
  if (!gTexture) return;
  const SDL_Rect rect{area.left, area.top, area.right - area.left, area.bottom - area.top};
  const uint32_t* first = pixels + static_cast<size_t>(area.top) * static_cast<size_t>(pitch) + area.left;
  SDL_UpdateTexture(gTexture, &rect, first, pitch * 4);
  Draw();
}

void SetFilter(PresentFilter filter) {
  if (gTexture) {
    SDL_SetTextureScaleMode(gTexture, filter == PresentFilter::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
}

const PresentBackend kSdl{Open, Close, Show, SetFilter};

}  // namespace

const PresentBackend& SdlPresentBackend() { return kSdl; }

}  // namespace plat::detail
