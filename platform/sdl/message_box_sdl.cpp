// Message boxes on SDL2.
#include <SDL.h>

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/text_convert.h"

namespace plat::detail {

// Converts both Shift-JIS strings to UTF-8, expands the button set into code and label pairs, and
// gives SDL a box whose button ids are those codes, so the pressed id is returned as it stands. A
// null text or caption is shown empty. One code in each set stands for dismissal and is also the
// result when SDL cannot show the box.
int ShowSdlMessageBox(const char* sjisText, const char* sjisCaption, BoxButtons buttons, BoxIcon icon) {
  const std::string text = SjisToUtf8(sjisText ? sjisText : "");
  const std::string caption = SjisToUtf8(sjisCaption ? sjisCaption : "");
  struct Choice {
    int code;
    const char* label;
  };
  std::vector<Choice> choices;
  // Sets that offer no Cancel replace this with a code they do have, so a caller gets an answer it
  // offered: YesNo yields kBoxNo.
  int cancelCode = kBoxCancel;
  switch (buttons) {
    case BoxButtons::Ok: choices = {{kBoxOk, "OK"}}; cancelCode = kBoxOk; break;
    case BoxButtons::OkCancel: choices = {{kBoxOk, "OK"}, {kBoxCancel, "Cancel"}}; break;
    case BoxButtons::YesNo: choices = {{kBoxYes, "Yes"}, {kBoxNo, "No"}}; cancelCode = kBoxNo; break;
    case BoxButtons::YesNoCancel: choices = {{kBoxYes, "Yes"}, {kBoxNo, "No"}, {kBoxCancel, "Cancel"}}; break;
    case BoxButtons::RetryCancel: choices = {{kBoxRetry, "Retry"}, {kBoxCancel, "Cancel"}}; break;
    case BoxButtons::AbortRetryIgnore:
      choices = {{kBoxAbort, "Abort"}, {kBoxRetry, "Retry"}, {kBoxIgnore, "Ignore"}};
      cancelCode = kBoxAbort;
      break;
  }
  std::vector<SDL_MessageBoxButtonData> data;
  for (size_t i = 0; i < choices.size(); ++i) {
    Uint32 flags = 0;
    if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    // A lone OK gets both flags, so Return and Escape both press it.
    if (choices[i].code == cancelCode) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data.push_back({flags, choices[i].code, choices[i].label});
  }
  Uint32 boxFlags = SDL_MESSAGEBOX_INFORMATION;
  if (icon == BoxIcon::Error) boxFlags = SDL_MESSAGEBOX_ERROR;
  if (icon == BoxIcon::Warning) boxFlags = SDL_MESSAGEBOX_WARNING;
  SDL_MessageBoxData box{};
  box.flags = boxFlags;
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = static_cast<int>(data.size());
  box.buttons = data.data();
  int pressed = cancelCode;
  // SDL reports a box closed without a button as id -1.
  if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0) return cancelCode;
  return pressed;
}

}  // namespace plat::detail
