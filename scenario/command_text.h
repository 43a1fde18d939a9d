#pragma once
// The texts by which a command line is shown: its label, its drawn form (pieces with a
// colour class) and its one-line text.

#include <cstdint>
#include <string>
#include <vector>

#include "scenario/command_line.h"

namespace orc::scenario {

enum class PieceClass { Label, Value, Comment };

struct Piece {
  std::string text;
  PieceClass cls;
  bool operator==(const Piece&) const = default;
};

// Colours of the piece classes (RGB), and the drawing geometry.
struct Rgb { uint8_t r, g, b; };
constexpr Rgb kLabelColour{0, 0, 128};
constexpr Rgb kValueColour{0, 0, 0};
constexpr Rgb kCommentColour{0, 192, 0};
constexpr int kIndentPixels = 40;
constexpr int kLeftMarginPixels = 50;
constexpr int kPieceGapPixels = 4;

// The working time reference decides the zone word of Wait lines.
enum class TimeReference { Utc, Local };

// Progress of a running Wait of a duration or of days and a time, shown on the selected line of its part.
struct WaitProgress {
  double elapsedMs = 0;
  double remainingMs = 0;
};

std::string CommandLabel(int32_t code, bool generator);
std::string LineText(const CommandLine& line, TimeReference ref);
// The drawn form; `progress` is given only for the selected line of a part whose Wait runs.
std::vector<Piece> DrawnPieces(const CommandLine& line, TimeReference ref,
                               const WaitProgress* progress = nullptr);

// A statistics name as shown in texts: every "\n" replaced by one blank.
std::string StatDisplayName(const char* entry);

// Milliseconds as shown in the Wait progress: "999 ms", "1 mn 01 s", ">24 h", ...
std::string FormatDuration(double ms);

}  // namespace orc::scenario
