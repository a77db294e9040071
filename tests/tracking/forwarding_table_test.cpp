// Every plain forwarding function of the tracking and device areas, as one
// table: the slot it reaches, the arguments it passes in order, what its
// caller gets with the slot present, and the default with the slot empty and
// before initialisation, with the log lines of each case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kavroxr/loader_api.h"
#include "tests/rig/log_capture.h"
#include "tests/runtime/recording_runtime.h"
#include "tests/tracking/recording_table.h"

namespace {

// An expected argument of a recorded call.
struct Expected {
  // Decides which field ExpectArg compares: Int takes i, Float takes f, Pointer takes p, Text
  // takes text and also p when that is not null, and NonNull needs no stored value at all.
  enum class Kind { Int, Float, Pointer, NonNull, Text };
  // Has no default, so build an Expected through the helpers below, which go through Make and set
  // it.
  Kind kind;
  int64_t i = 0;
  double f = 0.0;
  const void* p = nullptr;
  std::string text;
};
Expected Make(Expected::Kind kind) {
  Expected e;
  e.kind = kind;
  return e;
}
Expected I(int64_t v) {
  Expected e = Make(Expected::Kind::Int);
  e.i = v;
  return e;
}
// The comparison is exact, so give values a float holds without rounding, such as 0.25 or -1.5;
// 0.1 could differ once widened to double.
Expected F(double v) {
  Expected e = Make(Expected::Kind::Float);
  e.f = v;
  return e;
}
// The address itself must match; P(nullptr) demands a null argument rather than skipping the
// check.
Expected P(const void* v) {
  Expected e = Make(Expected::Kind::Pointer);
  e.p = v;
  return e;
}
// For arguments whose address the table cannot name, such as the pose record an export hands to
// its slot.
Expected NonNull() { return Make(Expected::Kind::NonNull); }
// The text, and the very pointer when one is given.
Expected T(std::string text, const void* same = nullptr) {
  Expected e = Make(Expected::Kind::Text);
  e.p = same;
  e.text = std::move(text);
  return e;
}

using Args = std::vector<Expected>;

// One export and all that is expected of it. The three table tests share these rows: present and
// logs hold with the slots filled, absent and absent_logs hold both before initialisation and with
// one slot empty. Log lists are compared whole, so an empty list means the export must log
// nothing.
struct Row {
  std::string name;
  std::vector<int> slots;                   // called in this order when present
  // Deferred so that a row can read a global pointer such as outputName at comparison time instead
  // of freezing it when the table is built.
  std::function<std::vector<Args>()> args;  // per call, evaluated after the call
  std::function<std::string()> call;        // calls the export; what the caller got
  std::string present;
  std::string absent;
  std::vector<std::string> logs;         // with the slots present
  std::vector<std::string> absent_logs;  // empty slot, or before initialisation
  int empty_slot = -1;                   // default: the first slot
  std::vector<int> calls_when_empty;     // slots still called with it empty
};

// What the recording runtime answers, per slot.
int64_t IntAnswer(int slot) { return 100 + slot; }
// Above the 32-bit range (4294967296), so a result cut to 32 bits on its way to the caller would
// not match.
int64_t Int64Answer(int slot) { return 5000000000 + slot; }
// Exact in binary, and %g prints it as 2.5, the text the pinch distance row expects.
constexpr float kPinchAnswer = 2.5f;
// Differs from slot to slot, so an export wired to the wrong slot returns a visibly wrong text.
std::string TextAnswer(int slot) { return "slot-" + std::to_string(slot); }

// Poses are compared as text, which keeps a Row's results plain strings. %g keeps six significant
// digits, enough for the small quarter and half steps used here.
std::string PoseText(const Position3f& p, const Quaternion4f& q) {
  char text[160];
  std::snprintf(text, sizeof(text), "p(%g,%g,%g) q(%g,%g,%g,%g)", p.x, p.y, p.z, q.x, q.y, q.z,
                q.w);
  return text;
}
// The pose the pose slots write, distinct per slot (exact binary values).
RuntimePose SlotPose(int slot) {
  // The orientation comes first in RuntimePose, the position second. Slot 10, for example, reads
  // p(10,10.5,10.25) q(0.125,0.25,0.375,10) in PoseText, so swapped components as well as a wrong
  // slot show up.
  const float s = static_cast<float>(slot);
  return RuntimePose{{0.125f, 0.25f, 0.375f, s}, {s, s + 0.5f, s + 0.25f}};
}
std::string SlotPoseText(int slot) {
  const RuntimePose pose = SlotPose(slot);
  return PoseText(pose.position, pose.orientation);
}
// What the pose exports must write when their slot is empty: zero position and a unit quaternion
// with w = 1.
const std::string kIdentityText = PoseText({0, 0, 0}, {0, 0, 0, 1});

// Building a std::string from a null pointer is undefined, so null becomes the word "null", which
// none of the recording answers produces.
std::string Text(const char* text) { return text != nullptr ? text : "null"; }

// Gives all slots a distinct integer first and then replaces the answers that need another type or
// value. The general loop has to stay first, or it would overwrite the special results. Slots that
// fill a caller's buffer get hooks, which write through the recorded pointer arguments.
void InstallAnswers() {
  for (int slot = 0; slot < KAVRO_RUNTIME_SLOT_COUNT; ++slot) {
    recrt::SetResult(slot, recrt::Value{IntAnswer(slot), 0.0f});
  }
  // The general answer of 100 plus the slot would count as not connected, because the export
  // accepts nothing but 1.
  recrt::SetResult(KAVRO_SLOT_isUsbConnect, recrt::Value{1, 0.0f});
  // A float result travels in the second member of Value; the integer member stays 0.
  recrt::SetResult(KAVRO_SLOT_getTrackingHandPinchDistance, recrt::Value{0, kPinchAnswer});
  recrt::SetResult(KAVRO_SLOT_getCurrentFrameTimeStamp,
                   recrt::Value{Int64Answer(KAVRO_SLOT_getCurrentFrameTimeStamp), 0.0f});
  for (int slot :
       {KAVRO_SLOT_getHeadPose, KAVRO_SLOT_getPhonePose, KAVRO_SLOT_getHistoryHeadPosePysRHS,
        KAVRO_SLOT_getHistoryHeadPoseRHS, KAVRO_SLOT_getHeadPosePys,
        KAVRO_SLOT_getHeadPoseOriginRHS, KAVRO_SLOT_getHeadPoseOffsetRHS}) {
    // The record is the last argument whether or not a time stamp precedes it, so args.back()
    // serves both signatures. The const_cast is needed because recorded pointers are kept as
    // const.
    recrt::SetHook(slot, [slot](const std::vector<recrt::Arg>& args) {
      *static_cast<RuntimePose*>(const_cast<void*>(args.back().p)) = SlotPose(slot);
      return recrt::Value{0, 0.0f};
    });
  }
  for (int slot :
       {KAVRO_SLOT_getGlassTypeId, KAVRO_SLOT_getGlassSeed, KAVRO_SLOT_getGlassSn,
        KAVRO_SLOT_getGlassName, KAVRO_SLOT_getGlassFirmwareVersion, KAVRO_SLOT_getDebugInfo}) {
    // These slots take the buffer and then its capacity; snprintf stays within that capacity and
    // ends the text with a zero byte.
    recrt::SetHook(slot, [slot](const std::vector<recrt::Arg>& args) {
      const std::string text = TextAnswer(slot);
      std::snprintf(static_cast<char*>(const_cast<void*>(args[0].p)),
                    static_cast<size_t>(args[1].i), "%s", text.c_str());
      // The length without the terminator, which the getter's "len-" log line must repeat.
      return recrt::Value{static_cast<int64_t>(text.size()), 0.0f};
    });
  }
  // Answers with the requested name plus "-config", so the result also proves which name was asked
  // for. No terminator is written: the returned length, 13 for yy_ost-config, is what marks the
  // end. The copy is not checked against the capacity, so keep the texts far below the smallest
  // one in the table, 3000.
  recrt::SetHook(KAVRO_SLOT_getConfigByName, [](const std::vector<recrt::Arg>& args) {
    const std::string text = args[0].text + "-config";
    std::memcpy(const_cast<void*>(args[1].p), text.data(), text.size());
    return recrt::Value{static_cast<int64_t>(text.size()), 0.0f};
  });
  // The hand buffer getters mark the first byte of the caller's buffer.
  for (int slot : {23, 24, 25, 26, 27, 28, 29, 30, 55, 73, 74, 75, 76, 77, 78}) {
    // The slot number itself is the mark. The slots listed stay below 238, the 0xEE fill value, so
    // a written byte can't be mistaken for an untouched one.
    recrt::SetHook(slot, [slot](const std::vector<recrt::Arg>& args) {
      *static_cast<unsigned char*>(const_cast<void*>(args.back().p)) =
          static_cast<unsigned char>(slot);
      return recrt::Value{};
    });
  }
}

// Storage the rows hand to the exports.
Position3f g_position;
Quaternion4f g_orientation;
// At namespace scope, so the rows can both pass it and name its address as the expected argument.
// The hooks write just its first byte.
unsigned char g_hand_buffer[64];
std::string g_config;
// A named array rather than a literal at the call, so the row can check that this very pointer
// reaches the slot.
const char kLogLevel[] = "debug";

// A pose getter's row: the slot takes (time stamp, record) unless it takes
// the record alone.
Row PoseRow(std::string name, int slot, std::function<void()> call, bool with_time = true) {
  // The call passed in must use the time stamp 1234 and write to g_position and g_orientation,
  // because the expected arguments and the returned text rely on them.
  Row row;
  row.name = std::move(name);
  row.slots = {slot};
  row.args = [with_time] {
    return std::vector<Args>{with_time ? Args{I(1234), NonNull()} : Args{NonNull()}};
  };
  row.call = [call] {
    // Neither a slot pose nor the identity contains -1, so an export that leaves its outputs
    // unwritten fails in both the present and the absent case.
    g_position = {-1, -1, -1};
    g_orientation = {-1, -1, -1, -1};
    call();
    return PoseText(g_position, g_orientation);
  };
  row.present = SlotPoseText(slot);
  row.absent = kIdentityText;
  return row;
}

// Takes the address of the global buffer pointer, not its value, so that args looks up the current
// buffer when it is evaluated. The slot must receive that buffer itself and the capacity 50.
Row TextRow(std::string name, int slot, const char* (*getter)(), char** buffer) {
  Row row;
  // Copied, not moved, since the name is needed again below as the expected log line.
  row.name = name;
  row.slots = {slot};
  row.args = [buffer] { return std::vector<Args>{{P(*buffer), I(50)}}; };
  row.call = [getter] { return Text(getter()); };
  row.present = TextAnswer(slot);
  row.absent = "null";
  // First the export's name, then the length the slot reported: a two-digit slot answers with 7
  // characters such as slot-20, hence len-7. With the slot empty there is no length and the name
  // stands alone.
  row.logs = {name, "len-" + std::to_string(TextAnswer(slot).size())};
  row.absent_logs = {name};
  return row;
}

// The base of most rows: one call to one slot, with no log lines unless the caller adds them to
// the returned row.
Row ValueRow(std::string name, int slot, std::function<std::string()> call, std::string present,
             std::string absent, Args args = {}) {
  Row row;
  row.name = std::move(name);
  row.slots = {slot};
  // The arguments are captured by value when the row is built. Rows that depend on a global
  // pointer, or make two calls, replace this function afterwards.
  row.args = [args] { return std::vector<Args>{args}; };
  row.call = std::move(call);
  row.present = std::move(present);
  row.absent = std::move(absent);
  return row;
}

// A void function whose only effect is the call; logs its line in all cases.
Row CallRow(std::string name, int slot, std::function<void()> call, Args args,
            std::string log_line) {
  // With no result to compare, call returns an empty string in all cases and the row is judged by
  // the recorded call and the log.
  Row row = ValueRow(
      std::move(name), slot,
      [call] {
        call();
        return std::string();
      },
      "", "", std::move(args));
  // The same line is expected with and without the slot, so the export has to log even when there
  // is nothing to forward to.
  row.logs = row.absent_logs = {std::move(log_line)};
  return row;
}

// The export takes the buffer first and the number second, while the slot takes them the other way
// round: getter(buffer, 1) must arrive as (1, buffer).
Row HandBufferRow(std::string name, int slot, void (*getter)(void*, int32_t)) {
  return ValueRow(std::move(name), slot,
                  [getter] {
                    // Refilled on each call, because the previous row leaves its own slot number
                    // in the first byte. If nothing is written, 0xEE remains and reads as 238, the
                    // absent text.
                    std::memset(g_hand_buffer, 0xEE, sizeof(g_hand_buffer));
                    getter(g_hand_buffer, 1);
                    return std::to_string(g_hand_buffer[0]);
                  },
                  std::to_string(slot), "238", {I(1), P(g_hand_buffer)});
}

// As HandBufferRow with one more number: getter(buffer, 1, 5) must arrive as (1, 5, buffer). The
// differing numbers 1 and 5 expose a swap.
Row RotationAllRow(std::string name, int slot, void (*getter)(void*, int32_t, int32_t)) {
  return ValueRow(std::move(name), slot,
                  [getter] {
                    std::memset(g_hand_buffer, 0xEE, sizeof(g_hand_buffer));
                    getter(g_hand_buffer, 1, 5);
                    return std::to_string(g_hand_buffer[0]);
                  },
                  std::to_string(slot), "238", {I(1), I(5), P(g_hand_buffer)});
}

// The number 2 must pass through unchanged. Slot 15, for instance, answers 115, and an empty slot
// gives 0.
Row HandIntRow(std::string name, int slot, int32_t (*getter)(int32_t)) {
  return ValueRow(std::move(name), slot, [getter] { return std::to_string(getter(2)); },
                  std::to_string(IntAnswer(slot)), "0", {I(2)});
}

// Covers getters that store into a std::string. With the slot empty they must leave the caller's
// string as it was, which is why it is preset to "untouched" instead of being cleared.
Row ConfigRow(std::string name, const std::string& key, int32_t capacity,
              void (*getter)(std::string*)) {
  Row row = ValueRow(name, KAVRO_SLOT_getConfigByName,
                     [getter] {
                       g_config = "untouched";
                       getter(&g_config);
                       return g_config;
                     },
                     key + "-config", "untouched", {T(key), NonNull(), I(capacity)});
  // The 7 is the length of "-config": the key yy_ost has 6 characters, giving len-13 and then
  // config-yy_ost-config.
  row.logs = {name, "len-" + std::to_string(key.size() + 7), "config-" + key + "-config"};
  row.absent_logs = {name};
  return row;
}

// Builds the table anew for each test. The bare numbers among the gesture rows are slot indices,
// and the expected texts derive from them, so a wrong index fails against the recorded calls.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  // Head tracking.
  {
    // The value is read back through getHeadTrackingType, and slots lists the setter alone, so
    // that getter must answer without a runtime call.
    Row row = ValueRow("setHeadTrackingType", KAVRO_SLOT_setHeadTrackingType,
                       [] {
                         setHeadTrackingType(7);
                         return std::to_string(getHeadTrackingType());
                       },
                       "7", "7", {I(7)});  // stored all the same
    row.logs = row.absent_logs = {"setHeadTrackingType-7"};
    rows.push_back(row);
  }
  rows.push_back(CallRow(
      "setSlamCoordinateSystem", KAVRO_SLOT_setSlamCoordinateSystem,
      [] { setSlamCoordinateSystem(3); }, {I(3)}, "setSlamCoordinateSystem-3"));
  // This and the YPR variant share one slot and differ only in the flag, 1 here and 0 there. The
  // phone pair further down follows the same pattern.
  rows.push_back(CallRow(
      "recenterHeadPose", KAVRO_SLOT_recenterHeadPose, [] { recenterHeadPose(); }, {I(1)},
      "recenterHeadPose"));
  rows.push_back(CallRow(
      "recenterHeadPoseYPR", KAVRO_SLOT_recenterHeadPose, [] { recenterHeadPoseYPR(); }, {I(0)},
      "recenterHeadPoseYPR"));
  // The default here is 1, not the 0 that most integer getters fall back to.
  rows.push_back(ValueRow(
      "getSlamState", KAVRO_SLOT_getSlamState, [] { return std::to_string(getSlamState()); },
      std::to_string(IntAnswer(KAVRO_SLOT_getSlamState)), "1"));
  {
    // Differs from the TextRow getters: its buffer holds 600, it logs nothing, and its default is
    // a message instead of null.
    Row row = ValueRow(
        "getDebugInfo", KAVRO_SLOT_getDebugInfo, [] { return Text(getDebugInfo()); },
        TextAnswer(KAVRO_SLOT_getDebugInfo), "Slam Not Initialized");
    row.args = [] { return std::vector<Args>{{P(outputDebugInfo), I(600)}}; };
    rows.push_back(row);
  }
  rows.push_back(PoseRow("getHeadPose", KAVRO_SLOT_getHeadPose,
                         [] { getHeadPose(1234, &g_position, &g_orientation); }));
  rows.push_back(PoseRow("getHeadPoseWithFlag(0)", KAVRO_SLOT_getHeadPose,
                         [] { getHeadPoseWithFlag(0, 1234, &g_position, &g_orientation); }));
  {
    // Flag 1 asks two slots with the same time stamp. PoseRow keeps the pose of the first as the
    // expected result, so the caller must not receive the second slot's pose.
    Row row = PoseRow("getHeadPoseWithFlag(1)", KAVRO_SLOT_getHeadPose,
                      [] { getHeadPoseWithFlag(1, 1234, &g_position, &g_orientation); });
    row.slots = {KAVRO_SLOT_getHeadPose, KAVRO_SLOT_getHeadPosePys};
    row.args = [] { return std::vector<Args>{{I(1234), NonNull()}, {I(1234), NonNull()}}; };
    // An empty getHeadPose slot does not stop the second request; the caller gets the identity all
    // the same.
    row.calls_when_empty = {KAVRO_SLOT_getHeadPosePys};
    rows.push_back(row);
  }
  rows.push_back(PoseRow("getHistoryHeadPoseRHS", KAVRO_SLOT_getHistoryHeadPoseRHS,
                         [] { getHistoryHeadPoseRHS(1234, &g_position, &g_orientation); }));
  rows.push_back(PoseRow("getHistoryHeadPosePysRHS", KAVRO_SLOT_getHistoryHeadPosePysRHS,
                         [] { getHistoryHeadPosePysRHS(1234, &g_position, &g_orientation); }));
  rows.push_back(PoseRow("getHeadPoseOriginRHS", KAVRO_SLOT_getHeadPoseOriginRHS,
                         [] { getHeadPoseOriginRHS(1234, &g_position, &g_orientation); }));
  rows.push_back(PoseRow(
      "getHeadPoseOffsetRHS", KAVRO_SLOT_getHeadPoseOffsetRHS,
      [] { getHeadPoseOffsetRHS(&g_position, &g_orientation); },
      /*with_time=*/false));
  // Phone tracking.
  rows.push_back(CallRow(
      "openPhoneTracker", KAVRO_SLOT_openPhoneTracker, [] { openPhoneTracker(); }, {},
      "openPhoneTracker"));
  rows.push_back(CallRow(
      "closePhoneTracker", KAVRO_SLOT_closePhoneTracker, [] { closePhoneTracker(); }, {},
      "closePhoneTracker"));
  rows.push_back(PoseRow("getPhonePoseOld", KAVRO_SLOT_getPhonePose,
                         [] { getPhonePoseOld(1234, &g_position, &g_orientation); }));
  rows.push_back(CallRow(
      "recenterPhonePose", KAVRO_SLOT_recenterPhonePose, [] { recenterPhonePose(); }, {I(1)},
      "recenterPhonePose"));
  rows.push_back(CallRow(
      "recenterPhonePoseYPR", KAVRO_SLOT_recenterPhonePose, [] { recenterPhonePoseYPR(); }, {I(0)},
      "recenterPhonePoseYPR"));
  // Glass information.
  rows.push_back(ValueRow(
      "isUsbConnect", KAVRO_SLOT_isUsbConnect, [] { return std::to_string(isUsbConnect()); }, "1",
      "0"));
  {
    Row row = ValueRow(
        "getGlassProductId", KAVRO_SLOT_getGlassProductId,
        [] { return std::to_string(getGlassProductId()); },
        std::to_string(IntAnswer(KAVRO_SLOT_getGlassProductId)), "0");
    row.logs = row.absent_logs = {"getGlassProductId"};
    rows.push_back(row);
  }
  rows.push_back(TextRow("getGlassName", KAVRO_SLOT_getGlassName, &getGlassName, &outputName));
  rows.push_back(
      TextRow("getGlassTypeId", KAVRO_SLOT_getGlassTypeId, &getGlassTypeId, &outputTypeId));
  rows.push_back(TextRow("getGlassSeed", KAVRO_SLOT_getGlassSeed, &getGlassSeed, &outputSeed));
  rows.push_back(TextRow("getGlassSn", KAVRO_SLOT_getGlassSn, &getGlassSn, &outputSn));
  rows.push_back(TextRow("getGlassFirmwareVersion", KAVRO_SLOT_getGlassFirmwareVersion,
                         &getGlassFirmwareVersion, &outputFV));
  // Built with ValueRow rather than CallRow because this setter logs nothing.
  rows.push_back(ValueRow("setGlassBrightness", KAVRO_SLOT_setGlassBrightness,
                          [] {
                            setGlassBrightness(61);
                            return std::string();
                          },
                          "", "", {I(61)}));
  rows.push_back(ValueRow(
      "getGlassBrightness", KAVRO_SLOT_getGlassBrightness,
      [] { return std::to_string(getGlassBrightness()); },
      std::to_string(IntAnswer(KAVRO_SLOT_getGlassBrightness)), "80"));
  // Calibration and configuration.
  {
    // Uses the configuration slot under the fixed name ag_calib but returns a pointer to text held
    // in outputCal. The hook answers with 8 + 7 = 15 characters, hence len-15; unlike the
    // ConfigRow getters, no line with the content follows.
    Row row = ValueRow(
        "getGlassCalFile", KAVRO_SLOT_getConfigByName, [] { return Text(getGlassCalFile()); },
        "ag_calib-config", "null");
    row.args = [] { return std::vector<Args>{{T("ag_calib"), P(outputCal), I(3000)}}; };
    row.logs = {"getGlassCalFile", "len-15"};
    row.absent_logs = {"getGlassCalFile"};
    rows.push_back(row);
  }
  // The capacities are part of the check: the two ost configurations must offer 40000 bytes and
  // the ez_calib one 3000.
  rows.push_back(ConfigRow("getYyOstConfig", "yy_ost", 40000, &getYyOstConfig));
  rows.push_back(ConfigRow("getZqOstConfig", "zq_ost", 40000, &getZqOstConfig));
  rows.push_back(ConfigRow("getEzCalConfig", "ez_calib", 3000, &getEzCalConfig));
  // Gesture tracking.
  {
    // Preparing comes first and counting second, and the result is the count slot's answer. The
    // inherited empty_slot of -1 empties the preparation slot, after which neither may be called.
    Row row = ValueRow(
        "getTrackingHandNum", KAVRO_SLOT_prepareTrackingHandNum,
        [] { return std::to_string(getTrackingHandNum()); },
        std::to_string(IntAnswer(KAVRO_SLOT_getTrackingHandNum)), "0");
    row.slots = {KAVRO_SLOT_prepareTrackingHandNum, KAVRO_SLOT_getTrackingHandNum};
    row.args = [] { return std::vector<Args>{{}, {}}; };
    rows.push_back(row);
    // Without the preparation slot the count slot is not asked at all; with
    // the preparation but without the count, preparing still happens.
    row.name = "getTrackingHandNum without the count slot";
    row.empty_slot = KAVRO_SLOT_getTrackingHandNum;
    // The result is still 0, but the preparation call is now expected in the record.
    row.calls_when_empty = {KAVRO_SLOT_prepareTrackingHandNum};
    rows.push_back(row);
  }
  rows.push_back(HandIntRow("getTrackingHandLrHand", 15, &getTrackingHandLrHand));
  rows.push_back(HandIntRow("getTrackingHandOrientation", 16, &getTrackingHandOrientation));
  rows.push_back(HandIntRow("getTrackingGestureType", 17, &getTrackingGestureType));
  rows.push_back(
      HandIntRow("getTrackingHandCombineGestureType", 18, &getTrackingHandCombineGestureType));
  rows.push_back(HandIntRow("getTrackingHandPinchState", 19, &getTrackingHandPinchState));
  // Not a HandIntRow, because the answer is a float: it is formatted with %g so that 2.5 and the
  // default 0 compare as short texts.
  rows.push_back(ValueRow("getTrackingHandPinchDistance", 20,
                          [] {
                            char text[32];
                            std::snprintf(text, sizeof(text), "%g",
                                          static_cast<double>(getTrackingHandPinchDistance(2)));
                            return std::string(text);
                          },
                          "2.5", "0", {I(2)}));
  // 121 is the general answer, 100 plus slot 21; the skeleton count below gets 122 in the same
  // way.
  rows.push_back(ValueRow(
      "getTrackingHandVertsNum", 21, [] { return std::to_string(getTrackingHandVertsNum()); },
      "121", "0"));
  rows.push_back(ValueRow(
      "getTrackingHandSkeletonNum", 22, [] { return std::to_string(getTrackingHandSkeletonNum()); },
      "122", "0"));
  rows.push_back(HandBufferRow("getTrackingHandVertsNDC", 23, &getTrackingHandVertsNDC));
  rows.push_back(HandBufferRow("getTrackingHandVertsCAM", 24, &getTrackingHandVertsCAM));
  rows.push_back(HandBufferRow("getTrackingHandSkeletonNDC", 25, &getTrackingHandSkeletonNDC));
  rows.push_back(HandBufferRow("getTrackingHandSkeletonCAM", 26, &getTrackingHandSkeletonCAM));
  rows.push_back(HandBufferRow("getTrackingHandRootRotation", 27, &getTrackingHandRootRotation));
  rows.push_back(
      HandBufferRow("getTrackingHandRootRotationEuler", 28, &getTrackingHandRootRotationEuler));
  rows.push_back(
      HandBufferRow("getTrackingHandRootRotationAxisCAM", 29, &getTrackingHandRootRotationAxisCAM));
  rows.push_back(
      HandBufferRow("getTrackingHandStableAnchorPoint", 30, &getTrackingHandStableAnchorPoint));
  rows.push_back(RotationAllRow("getTrackingHandSkeletonRotationAll", 55,
                                &getTrackingHandSkeletonRotationAll));
  rows.push_back(
      HandBufferRow("getTrackingHandVertsCAM_GLAxis", 73, &getTrackingHandVertsCAM_GLAxis));
  rows.push_back(
      HandBufferRow("getTrackingHandSkeletonCAM_GLAxis", 74, &getTrackingHandSkeletonCAM_GLAxis));
  rows.push_back(
      HandBufferRow("getTrackingHandRootRotation_GLAxis", 75, &getTrackingHandRootRotation_GLAxis));
  rows.push_back(HandBufferRow("getTrackingHandRootRotationEuler_GLAxis", 76,
                               &getTrackingHandRootRotationEuler_GLAxis));
  rows.push_back(HandBufferRow("getTrackingHandRootRotationAxisCAM_GLAxis", 77,
                               &getTrackingHandRootRotationAxisCAM_GLAxis));
  rows.push_back(RotationAllRow("getTrackingHandSkeletonRotationAll_GLAxis", 78,
                                &getTrackingHandSkeletonRotationAll_GLAxis));
  rows.push_back(CallRow(
      "setUseDsp", KAVRO_SLOT_setUseDsp, [] { setUseDsp(1); }, {I(1)}, "setUseDsp"));
  rows.push_back(CallRow(
      "setUseFishEyeDistort", KAVRO_SLOT_setUseFishEyeDistort, [] { setUseFishEyeDistort(0); },
      {I(0)}, "setUseFishEyeDistort"));
  rows.push_back(CallRow(
      "setMaxHandNum", KAVRO_SLOT_setMaxHandNum, [] { setMaxHandNum(2); }, {I(2)},
      "setMaxHandNum"));
  // Passing kLogLevel to T as well checks the pointer besides the text, so a copy of the string
  // made on the way would fail.
  rows.push_back(CallRow(
      "setGestureLogLevel", KAVRO_SLOT_setGestureLogLevel, [] { setGestureLogLevel(kLogLevel); },
      {T("debug", kLogLevel)}, "setGestureLogLevel-debug"));
  rows.push_back(CallRow(
      "setUseSkeletonAdjustor", KAVRO_SLOT_setUseSkeletonAdjustor,
      [] { setUseSkeletonAdjustor(1, 0); }, {I(1), I(0)}, "setUseSkeletonAdjustor-1-0"));
  // The log prints both floats with six decimals, joined by a dash; the second dash in "--" is the
  // minus sign of -1.5.
  rows.push_back(CallRow(
      "setPinchSensitivity", KAVRO_SLOT_setPinchSensitivity,
      [] { setPinchSensitivity(0.25f, -1.5f); }, {F(0.25), F(-1.5)},
      "setPinchSensitivity-0.250000--1.500000"));
  rows.push_back(ValueRow(
      "getCurrentFrameTimeStamp", KAVRO_SLOT_getCurrentFrameTimeStamp,
      [] { return std::to_string(getCurrentFrameTimeStamp()); },
      std::to_string(Int64Answer(KAVRO_SLOT_getCurrentFrameTimeStamp)), "0"));
  // The two stubs never reach the runtime.
  {
    // The buffer must keep its 0xEE fill, so 238 is expected with and without a table.
    Row row = ValueRow(
        "getTrackingHandVelocity", -1,
        [] {
          std::memset(g_hand_buffer, 0xEE, sizeof(g_hand_buffer));
          getTrackingHandVelocity(g_hand_buffer, 1);
          return std::to_string(g_hand_buffer[0]);
        },
        "238", "238");
    // Replaces the -1 that ValueRow stored. An empty list makes the recorded calls have to be
    // empty too, and lets the empty-slot test skip the row.
    row.slots = {};
    rows.push_back(row);
    row = ValueRow(
        "getFinishProcessTimeStamp", -1, [] { return std::to_string(getFinishProcessTimeStamp()); },
        "0", "0");
    row.slots = {};
    rows.push_back(row);
  }
  return rows;
}

// The kind tag is compared for Int, Float and Text; Pointer and NonNull look at the address alone.
// The where text names row, call and argument, since one loop checks the whole table.
void ExpectArg(const recrt::Arg& arg, const Expected& want, const std::string& where) {
  switch (want.kind) {
    case Expected::Kind::Int:
      EXPECT_EQ(arg.kind, recrt::Arg::Kind::Int) << where;
      EXPECT_EQ(arg.i, want.i) << where;
      break;
    case Expected::Kind::Float:
      EXPECT_EQ(arg.kind, recrt::Arg::Kind::Float) << where;
      EXPECT_EQ(arg.f, want.f) << where;
      break;
    case Expected::Kind::Pointer:
      EXPECT_EQ(arg.p, want.p) << where;
      break;
    case Expected::Kind::NonNull:
      EXPECT_NE(arg.p, nullptr) << where;
      break;
    case Expected::Kind::Text:
      EXPECT_EQ(arg.kind, recrt::Arg::Kind::Text) << where;
      EXPECT_EQ(arg.text, want.text) << where;
      if (want.p != nullptr) {
        EXPECT_EQ(arg.p, want.p) << where;
      }
      break;
  }
}

// The slots in recorded order, so comparing with Row::slots checks the order and the number of
// calls at once.
std::vector<int> SlotsCalled() {
  std::vector<int> slots;
  for (const recrt::Call& call : recrt::Calls()) slots.push_back(call.slot);
  return slots;
}

// Called just before a row's export, after any table has been installed, so that calls and log
// lines from setup or the previous row are not counted for this one.
void Start() {
  recrt::ClearCalls();
  rig::ClearLogs();
}

// The tests share one process and depend on their declared order: once one of them installs a
// table, the state before initialisation is gone. Shuffling them would break the first one.
class ForwardingTable : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The text getters need the output buffers, which exist while a surface
    // does; a creation without a window makes them.
    Java_com_kavro_qvsunityplugin_atw_QVSATWActivity_nativeCreateSurface(nullptr, nullptr, nullptr);
    // Without the buffers the text getters could not give their present results, so the suite
    // stops here instead of failing row by row.
    ASSERT_NE(outputName, nullptr);
    // Installed once for the suite; the table tests afterwards only choose which slots are filled.
    InstallAnswers();
  }
};

// Runs first: the process has not initialised, so there is no table.
TEST_F(ForwardingTable, BeforeInitialisationEveryFunctionGivesItsDefault) {
  // Guards the order: if anything in this process has initialised the library already, the
  // defaults below would not be those of the uninitialised state.
  ASSERT_EQ(runtimeApi, nullptr);
  for (const Row& row : Rows()) {
    Start();
    EXPECT_EQ(row.call(), row.absent) << row.name;
    // Covers the two-slot rows as well: calls_when_empty does not apply here, because without a
    // table no slot can be reached.
    EXPECT_TRUE(recrt::Calls().empty()) << row.name;
    EXPECT_EQ(rig::LogTexts(), row.absent_logs) << row.name;
  }
}

TEST_F(ForwardingTable, PresentSlotsGetTheArgumentsInOrderAndGiveTheirResult) {
  recrt::FillAll();
  support::InstallRecordingTable();
  for (const Row& row : Rows()) {
    Start();
    EXPECT_EQ(row.call(), row.present) << row.name;
    EXPECT_EQ(SlotsCalled(), row.slots) << row.name;
    const std::vector<recrt::Call> calls = recrt::Calls();
    const std::vector<Args> args = row.args();
    // Bounded by both lists to stay in range when the counts differ; the slot comparison above has
    // already reported such a difference.
    for (std::size_t c = 0; c < calls.size() && c < args.size(); ++c) {
      // Fatal, because the loop below indexes both lists by the expected count. A mismatch
      // therefore ends the test, and later rows are not checked.
      ASSERT_EQ(calls[c].args.size(), args[c].size()) << row.name << " call " << c;
      for (std::size_t a = 0; a < args[c].size(); ++a) {
        ExpectArg(calls[c].args[a], args[c][a],
                  row.name + " call " + std::to_string(c) + " argument " + std::to_string(a));
      }
    }
    EXPECT_EQ(rig::LogTexts(), row.logs) << row.name;
  }
}

TEST_F(ForwardingTable, AnEmptySlotGivesTheDefaultAndCallsNothing) {
  for (const Row& row : Rows()) {
    // The stubs have no slot to empty; their results are covered by the other two table tests.
    if (row.slots.empty()) continue;
    // Rows calling several slots may name the one to empty: the second getTrackingHandNum row
    // removes the count slot, while the first falls back to the preparation slot at the front.
    const int empty = row.empty_slot >= 0 ? row.empty_slot : row.slots.front();
    recrt::FillAll();
    // All other slots stay filled, so an export that turns to a different slot instead of its
    // default shows up in the recorded calls. The table is installed again for each row because
    // the empty slot changes.
    recrt::SetFilled(empty, false);
    support::InstallRecordingTable();
    Start();
    EXPECT_EQ(row.call(), row.absent) << row.name;
    EXPECT_EQ(SlotsCalled(), row.calls_when_empty) << row.name;
    EXPECT_EQ(rig::LogTexts(), row.absent_logs) << row.name;
  }
  // Leaves no slot marked empty from the last row for whatever runs next.
  recrt::FillAll();
}

// A boolean slot result counts only when it is 1.
TEST_F(ForwardingTable, UsbConnectedOnlyWhenTheSlotAnswersOne) {
  recrt::FillAll();
  support::InstallRecordingTable();
  // 2, -1 and 256 are all nonzero, so a plain test for nonzero would accept them; 256 also has a
  // zero low byte, which tells a full comparison from one on a single byte less clearly than 2
  // does.
  for (int64_t answer : {0, 2, -1, 256}) {
    recrt::SetResult(KAVRO_SLOT_isUsbConnect, recrt::Value{answer, 0.0f});
    EXPECT_FALSE(isUsbConnect()) << answer;
  }
  // Besides checking the true case, this puts back the answer InstallAnswers gave, so the shared
  // result is left as the table rows expect it.
  recrt::SetResult(KAVRO_SLOT_isUsbConnect, recrt::Value{1, 0.0f});
  EXPECT_TRUE(isUsbConnect());
}

}  // namespace
