// Modal message boxes. Texts are Shift-JIS; the layer converts them. The SDL backend shows a
// real box (on the main thread or any other); the headless backend answers from a policy set
// by the test and records what was shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat {

enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class BoxIcon { None, Error, Warning, Information, Question };

// Results use the engine's own codes.
constexpr int kBoxOk = 1;
constexpr int kBoxCancel = 2;
constexpr int kBoxAbort = 3;
constexpr int kBoxRetry = 4;
constexpr int kBoxIgnore = 5;
constexpr int kBoxYes = 6;
constexpr int kBoxNo = 7;

// Blocks until answered. Returns one of the codes above; a box that cannot be shown returns
// the cancelling answer of its button set (Cancel, No or Ok).
int ShowMessageBox(const char* sjisText, const char* sjisCaption, BoxButtons buttons, BoxIcon icon);

// Headless backend: what a shown box looked like (texts in Shift-JIS as given).
struct ShownBox {
  std::string text;
  std::string caption;
  BoxButtons buttons;
  BoxIcon icon;
};
// Tests: the policy answers every box; without one, the first button's answer is given.
void SetHeadlessBoxPolicy(std::function<int(const ShownBox&)> policy);
// Tests: the boxes shown so far (cleared by this call when clear is true).
std::vector<ShownBox> ShownBoxes(bool clear = false);

}  // namespace plat
