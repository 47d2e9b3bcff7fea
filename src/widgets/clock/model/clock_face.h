#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "base/model/time_zone.h"

namespace oblanto {

// The geometry of the analogue clock faces (styles 1, 2, 3, 8 and 9). Every length is a fraction
// of the frame the view is given (w x h); the face is the circle of diameter d = min(w, h) centred
// in it. An empty, negative or non-finite frame gives d = 0 and draws nothing.

// Degrees clockwise from 12 o'clock, each in [0, 360). The second hand jumps whole seconds; the
// minute and hour hands move with the seconds.
struct ClockHandAngles {
  double hour = 0, minute = 0, second = 0;
  bool operator==(const ClockHandAngles&) const = default;
};
ClockHandAngles clockHandAngles(const LocalDateTime& time);

struct ClockFace {
  double diameter = 0;
  double centerX = 0, centerY = 0;
  double top = 0;  // y0 = max(0, (h - d) / 2): where the marks start
};
ClockFace clockFace(double w, double h);

// A hand is a bar from the centre outwards; its ends are rounded by the radius.
struct ClockHandShape {
  double length = 0, thickness = 0, cornerRadius = 0;
};
struct ClockHandShapes {
  ClockHandShape minute, hour, second;
};
ClockHandShapes clockHandShapes(double diameter);

// Colours are the standard colour names of the views ("white", "grey", ...).
struct ClockHandColours {
  std::string hands;  // hour and minute hand
  std::string second;
};
ClockHandColours clockHandColours(int style);

// `count` marks on the vertical centre line, from `start` to `start + length` below the top of
// the frame, copy i rotated by i x 360 / count degrees about the centre. A round mark of length 0
// is a dot of diameter `width`; the others are butt-ended strokes.
struct DialMarks {
  int count = 0;
  double start = 0, length = 0, width = 0;
  bool round = false;
  std::string colour;
};
// Drawn in order, later groups over earlier ones; empty for the faces without a dial (8, 9).
std::vector<DialMarks> dialMarks(int style, double w, double h);

// The discs over the centre, bottom first.
struct CapDisc {
  double diameter = 0;
  std::string colour;
};
std::vector<CapDisc> centreCap(int style, double diameter);

// The numerals 1 ... 12 of style 3 (index 0 is "1"): offsets of their centres from the centre of
// the face, 12 at the top and 3 at the right; and their font size.
struct Offset {
  double x = 0, y = 0;
};
std::array<Offset, 12> numeralOffsets(double diameter);
double numeralFontSize(double diameter);

// The digital clock's font size: min(w / n x 1.8, H), n the characters of the time text (of the
// longer text with the date), H the height (half of it with the date). 0 when nothing fits.
double digitalClockFontSize(double w, double h, std::size_t timeChars, std::size_t dateChars, bool withDate);

}  // namespace oblanto
