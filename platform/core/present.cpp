// The presenter's core, shared by both backends: the open state, the clamping of an area to
// the picture, and the hand-over of a present to the main thread.
//
// A present from another thread is a send to kPresenterTarget whose procedure shows the area.
// The sender's request (pixels and area) lives on its stack; the queue keeps a sender waiting
// once the main thread has taken its request, so the main thread never reads a request whose
// sender has left.
#include <atomic>

#include "platform/backend.h"
#include "platform/core/present_internal.h"
#include "platform/messages.h"

namespace plat {
namespace {

constexpr uint32_t kMsgShowArea = kMsgPaint;

struct ShowRequest {
  const uint32_t* pixels = nullptr;
  int pitch = 0;
  Rect area;
};

std::atomic<bool> gOpen{false};
std::atomic<int> gWidth{0};
std::atomic<int> gHeight{0};
std::atomic<uint32_t> gWindow{0};

const detail::PresentBackend& ActivePresentBackend() {
  return IsHeadless() ? detail::HeadlessPresentBackend() : detail::SdlPresentBackend();
}

intptr_t PresenterProc(const WindowMessage& msg) {
  if (msg.message != kMsgShowArea || !gOpen.load()) return 0;
  const auto* req = reinterpret_cast<const ShowRequest*>(msg.lParam);
  ActivePresentBackend().show(req->pixels, req->pitch, req->area);
  return 1;
}

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

}  // namespace

namespace detail {
void ClosePresenterOn(uint32_t window) {
  if (gOpen.load() && gWindow.load() == window) ClosePresenter();
}
}  // namespace detail

bool OpenPresenter(uint32_t window, int width, int height) {
  if (!IsMainThread() || gOpen.load() || width <= 0 || height <= 0 || !WindowExists(window)) return false;
  if (!ActivePresentBackend().open(window, width, height)) return false;
  gWidth.store(width);
  gHeight.store(height);
  gWindow.store(window);
  gOpen.store(true);
  SetWindowProcedure(kPresenterTarget, PresenterProc);
  return true;
}

void ClosePresenter() {
  if (!IsMainThread() || !gOpen.exchange(false)) return;
  SetWindowProcedure(kPresenterTarget, nullptr);
  ActivePresentBackend().close();
}

bool PresenterOpen() { return gOpen.load(); }

void SetPresentFilter(PresentFilter filter) {
  if (IsMainThread() && gOpen.load()) ActivePresentBackend().setFilter(filter);
}

bool PresentPicture(const uint32_t* pixels, int pitch, const Rect& area) {
  const int width = gWidth.load(), height = gHeight.load();
  if (!pixels || !gOpen.load() || pitch < width) return false;
  ShowRequest req;
  req.pixels = pixels;
  req.pitch = pitch;
  req.area = {Clamp(area.left, 0, width), Clamp(area.top, 0, height), Clamp(area.right, 0, width),
              Clamp(area.bottom, 0, height)};
  if (req.area.left >= req.area.right || req.area.top >= req.area.bottom) return false;
  // On the main thread the send runs the procedure at once.
  return SendMessage(kPresenterTarget, kMsgShowArea, 0, reinterpret_cast<intptr_t>(&req)) == 1;
}

}  // namespace plat
