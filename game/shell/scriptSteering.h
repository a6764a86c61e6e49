// The decisions of the input scripts' steering lines (scriptSteerLines.cpp): what a player at
// the keys and the mouse does next, from what the game shows this frame. They read numbers
// and answer with keys and mouse moves; the lines feed them the game's state and send the
// keys as a player's, so they can be tried here on their own.
//
// - The words of a line: blanks part them, double quotes hold a name or a text with blanks.
// - Conditions on the game's event log ("kind field=value ..."), matched against its events.
// - Walking: the turn keys with a dead band that allows for the turn the legs still make once
//   the key is let go; the throttle to hold.
// - Aiming: the mouse moves that bring the crosshair onto a point, given how far it is off.
// - Firing: the trigger held while the aim is on and the heat allows.
#pragma once

#include <string>
#include <utility>
#include <vector>

// ---- words -----------------------------------------------------------------------------------

// The line's words again, with "..." holding blanks: `text="Objective complete: X"` is one word
// (the quotes dropped). False with *error when a quote is not closed.
bool SteerWords(const std::vector<std::string>& args, std::vector<std::string>* out, std::string* error);
// A plain decimal number ("12", "-3.5"); false for anything else.
bool SteerNumber(const std::string& word, double* out);

// ---- event conditions ------------------------------------------------------------------------

// One event as the log wrote it: its kind and its fields as text (numbers in decimal, truth
// values "true"/"false").
struct SteerEvent {
  std::string kind;
  std::vector<std::pair<std::string, std::string>> fields;
  // The field's text; null when the event has none of that name.
  const std::string* Field(const std::string& key) const;
};

// A test of one field: = equal (numbers by value), != not equal or missing, ~ holds the text
// (letter case ignored), < and > numbers.
struct SteerFieldTest {
  std::string key;
  enum Op { Equal, NotEqual, Holds, Less, Greater } op = Equal;
  std::string value;
};
struct SteerCondition {
  std::string kind;
  std::vector<SteerFieldTest> tests;
};
// "KIND [FIELD=VALUE | FIELD!=VALUE | FIELD~TEXT | FIELD<N | FIELD>N ...]" from the words;
// false with *error naming the word that is wrong.
bool SteerParseCondition(const std::vector<std::string>& words, SteerCondition* out, std::string* error);
bool SteerConditionMatches(const SteerCondition& condition, const SteerEvent& event);
// The condition as a line would write it, for reports.
std::string SteerConditionText(const SteerCondition& condition);

// ---- walking ---------------------------------------------------------------------------------

// Angles in radians, positive to the left (the way the left-turn key turns).
struct SteerTurnView {
  float error = 0;            // from the mech's heading to the way it wants to go
  float coast = 0;            // how far the legs still turn once no key is held
  int turning = 0;            // the turn key held now: +1 left, -1 right, 0 none
  float band = 0.052359878f;  // the dead band: 3 degrees
};
// The turn key to hold: +1 left, -1 right, 0 none, judged by the error the coast leaves. A key
// goes down when that is more than the dead band; a held key is let go once it is within half
// a degree or on the other side.
int SteerTurn(const SteerTurnView& view);

// What more the way to a place turns while the legs coast out of a turn (radians, positive
// left): walking past it at `speed` (m/s) it swings round at speed x sin(error) / distance a
// second, and the legs take a second over the turn rate to come to rest. The turn keys judge the
// error with it near the place, so that it is turned to where it will lie, not where it lies now.
float SteerLead(float error, float distance, float speed, float turnRate);

// What a walk knows of its place and its mech, to choose its pace. Angles in radians, positive
// left.
struct SteerWalkView {
  float cruise = 1;           // the walk's own throttle setting
  float error = 0;            // from the legs' heading to the place
  float distance = 0;         // to the place (m)
  float within = 10;          // the radius it must come within (m)
  float band = 0.052359878f;  // the turn keys' dead band
  float pace = 0;             // the throttle the legs walk at now (it lags the keys)
  float turn = 0;             // the turn input now: -1 (right) .. 1 (left)
  bool onTheSpot = false;     // the walk stopped the mech to turn it on the spot the frame before
};
// The throttle a walk holds (0..1). Turning at a walk, the legs step round a foot and the mech
// slides out of its turn: its way swings round slower than its legs, wider the faster it walks
// (at full throttle a circle of some 100 m), so that a place near it at an angle is passed by
// and circled. So near the place (within the radius and 16 m, a run's stopping way) and more
// than 12 degrees off it, its straight way passing the place by more than half the radius, or
// within 60 m and behind it (more than 90 degrees off), nothing: the mech stops and turns to it
// on the spot, until it heads within 8 degrees of it and the turn the legs still make (their
// coast, at the pace now) brings it round to it within twice the dead band; then it walks.
// Further off, the walk's own setting, slowed to a fifth while the way lies more than 45 degrees
// off its heading (it turns almost on the spot rather than circling), and to a half inside three
// times the radius while more than 20 degrees off.
float SteerWalkThrottle(const SteerWalkView& view);

// A walk that makes no way (something stands in it: a building, a mech that pushes back) goes
// round: once it has come less than 3 m nearer in two seconds of walking, it heads 45 degrees
// off its way for two seconds, to the side the heading is off to already (the side it is being
// pushed to), then on to its place; the next time the other way round.
struct SteerDetour {
  int passes = 0;          // passes of walking in the window
  float windowStart = -1;  // the distance to go when the window began
  int left = 0;            // passes of the detour still to walk
  float side = 0;          // the detour's offset: +0.785 left, -0.785 right
  int count = 0;           // detours walked
};
// The offset (radians, positive left) to add to the way to the place this pass; passesPerSecond
// sets the two seconds. Walking: the throttle is a walk's (a stop or a turn on the spot makes
// no way and is no block).
float SteerWalkDetour(SteerDetour* d, float distance, float error, bool walking, int passesPerSecond);

// A walk with the jump jets fires them as a player crossing open ground under fire does: in
// the air no hit knocks the mech down and the jets carry it on ever faster, while each landing
// costs it its pace for a moment; so in long bursts, each from a full tank (0.95 of it) to an
// empty one (0.05), and only at a run (speed: a fraction of the mech's top speed; a jump from a
// stand only goes up). *firing keeps the state between frames.
bool SteerJets(float fuel, float speed, bool* firing);

// The throttle preset key (set-1 scan code) nearest the setting: "1" stops (0x02), "2".."9"
// are 0.2..0.9 (0x03..0x0A) and "0" full (0x0B); 0.1 takes the slowest, "2".
int SteerThrottleKey(float setting);
// The setting that key gives.
float SteerThrottleOfKey(int scan);

// ---- aiming ----------------------------------------------------------------------------------

// How far the crosshair is off the point it wants (radians): across positive to the right,
// up positive upwards, once the torso and the legs have made the turn they are still making;
// gain: radians of aim one pixel of mouse movement gives on each axis.
struct SteerAimView {
  float across = 0, up = 0;
  float tolerance = 0;  // the mouse rests while the aim is within this on both axes
  float gainAcross = 0, gainUp = 0;
};
struct SteerMouse {
  int dx = 0, dy = 0;  // dy positive moves the aim down, as the mouse's own y does
};
// The mouse move to make: none while the aim is on; otherwise most of the way (four fifths),
// at least a pixel on an axis that is off and at most 400 pixels a move.
SteerMouse SteerAim(const SteerAimView& view);
// What the torso still turns of a rate it follows (the twist or pitch input, radians a
// second) once the mouse rests: the input falls off at 6 a second, frame by frame.
float SteerTorsoCoast(float input, float dt);
// The angle that a thing of the given half size shows at the distance, no less than the floor.
float SteerTolerance(float halfSize, float distance, float floor);

// ---- firing ----------------------------------------------------------------------------------

// The heat a player lets cool before firing again: fire stops from 0.75 of the shutdown heat
// and starts again below 0.45; *cooling keeps the state between frames.
bool SteerMayFire(float heat, bool* cooling);
