// A whole-game case: one folder under tests/e2e/cases/ that says which game to play, what the
// player does and what must come out.
//
//   case.ini            [case] game = folder of the game inside the case (default "game");
//                       built_demo = 1 plays the built demo instead; time_limit (ms, default
//                       30000); exit_code (default 0); tolerance (how far a colour channel of a
//                       frame may differ, default 2); settle (ms the game must sit still in a
//                       wait for input before it counts as waiting, default 200)
//   input.txt           the player's input, one event a line, in order (see ParseInputLine)
//   frames.txt          frames taken at moments: "NAME MS" (ms after the game's start)
//   expected/NAME.png   the frames that must be shown; "wait-N" is the frame taken when the
//                       game waits for input for the N-th time
//   expected/values/    the value files the game must leave in its save folder, each as the
//                       text "tvstool values" prints, under the file's path inside the save
//                       folder with ".txt" for ".tvf" (common/val.txt)
//
// In input.txt and frames.txt a '#' starts a comment and blank lines are skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One thing the player does. A click presses and releases a button at a client position; a
// key presses and releases a virtual key; a wheel turns by notches (up positive); a move moves
// the pointer; a close clicks the window's close box.
struct InputEvent {
  enum class Kind { Click, RightClick, Move, Key, Wheel, Close };
  enum class When {
    At,       // ms after the game's start
    OnWait,   // ms after the game is seen waiting for input
  };
  When when = When::OnWait;
  uint32_t ms = 0;
  Kind kind = Kind::Click;
  int x = 0;
  int y = 0;
  uint32_t key = 0;  // virtual key
  int notches = 0;
  int line = 0;      // in input.txt, for messages
  std::string text;  // the line as written
};

struct FrameMoment {
  std::string name;
  uint32_t ms = 0;
};

struct GameCase {
  std::string name;                    // the case folder's name
  std::filesystem::path folder;        // the case folder
  std::filesystem::path game;          // the game folder to copy; empty for the built demo
  uint32_t timeLimitMs = 30000;
  int exitCode = 0;
  int tolerance = 2;
  uint32_t settleMs = 200;
  std::vector<InputEvent> events;
  std::vector<FrameMoment> moments;

  std::filesystem::path expectedFolder() const { return folder / "expected"; }
};

// "[at MS|wait MS] WHAT ARGS": "wait 100 click 400 300", "at 1500 key Return", "wheel -1",
// "move 10 20", "rclick 5 5", "close". Without a time the event comes as soon as the game
// waits for input. Keys are named (Return, Space, Escape, Tab, Up, Down, Left, Right, PageUp,
// PageDown, Home, End, Control, Shift, F1..F12, a letter or a digit) or given as a number.
// False with *error set for a line that is none of these.
bool ParseInputLine(const std::string& line, InputEvent* event, std::string* error);

// Reads the case folder. False with *error naming the file and line of the first fault.
bool ReadGameCase(const std::filesystem::path& folder, GameCase* out, std::string* error);
