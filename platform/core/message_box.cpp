/*
 * Shows a message box through SDL or, when headless, records it and answers at once from a policy
 * or a default button. The record and the policy share one mutex.
 */
#include "platform/message_box.h"

#include <mutex>

#include "platform/backend.h"

namespace plat {

namespace detail {
int ShowSdlMessageBox(const char* sjisText, const char* sjisCaption, BoxButtons buttons, BoxIcon icon);
}

namespace {
std::mutex gBoxMutex;
std::function<int(const ShownBox&)> gPolicy;
std::vector<ShownBox> gShown;

// The headless answer when no policy is set: the affirmative button where there is one, so
// YesNoCancel gives kBoxYes, but AbortRetryIgnore gives kBoxAbort.
int FirstButtonAnswer(BoxButtons b) {
  switch (b) {
    case BoxButtons::Ok:
    case BoxButtons::OkCancel: return kBoxOk;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel: return kBoxYes;
    case BoxButtons::RetryCancel: return kBoxRetry;
    case BoxButtons::AbortRetryIgnore: return kBoxAbort;
  }
  return kBoxOk;
}
}  // namespace

int ShowMessageBox(const char* sjisText, const char* sjisCaption, BoxButtons buttons, BoxIcon icon) {
  if (!IsHeadless()) return detail::ShowSdlMessageBox(sjisText, sjisCaption, buttons, icon);
  ShownBox box{sjisText ? sjisText : "", sjisCaption ? sjisCaption : "", buttons, icon};
  std::function<int(const ShownBox&)> policy;
  {
    // The policy is copied here and called after the lock is released, so it may itself show a box
    // or call ShownBoxes without deadlocking.
    std::lock_guard<std::mutex> g(gBoxMutex);
    gShown.push_back(box);
    policy = gPolicy;
  }
  return policy ? policy(box) : FirstButtonAnswer(buttons);
}

void SetHeadlessBoxPolicy(std::function<int(const ShownBox&)> policy) {
  std::lock_guard<std::mutex> g(gBoxMutex);
  gPolicy = std::move(policy);
}

std::vector<ShownBox> ShownBoxes(bool clear) {
  std::lock_guard<std::mutex> g(gBoxMutex);
  std::vector<ShownBox> out = gShown;
  if (clear) gShown.clear();
  return out;
}

}  // namespace plat
