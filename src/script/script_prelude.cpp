// The prelude: evaluated before the track's script, in the same global
// environment, it completes `lr` with the handlers the program calls, the
// running order as objects, lap and index arithmetic and pose sequences
// built from plain objects. A track script replaces frame_handler,
// tic_handler and script_message_handler with its own.
#include <string>

#include "script/script_internal.h"

// Before the prelude: the engine's array methods loop over `length` in C,
// where the time check never looks, so an array-like object of a billion
// elements would hold the game for minutes. Each method of Array.prototype
// (but push and pop, which do not loop) first checks its receiver's length:
// a plain number of at most SCRIPT_ARRAY_MAX, read where the method will
// read it (an accessor could give another value the second time), else a
// RangeError. Proxies go, for the same reason: a proxy's traps could
// answer the check one way and the method another.
const std::string& script_guard_text() {
  static const std::string text = R"js(
delete this.Proxy;
(function (limit) {
  var proto = Array.prototype, names = Object.getOwnPropertyNames(proto);
  function length_of(receiver) {
    for (var o = Object(receiver); o !== null; o = Object.getPrototypeOf(o)) {
      var d = Object.getOwnPropertyDescriptor(o, 'length');
      if (!d) continue;
      if (!('value' in d)) return NaN;
      return typeof d.value == 'number' ? d.value : (d.value === undefined ? 0 : NaN);
    }
    return 0;
  }
  names.forEach(function (name) {
    var method = proto[name];
    if (typeof method != 'function' || name == 'constructor' || name == 'push' || name == 'pop') return;
    Object.defineProperty(proto, name, { writable: true, configurable: true, enumerable: false, value: function () {
      if (this !== null && this !== undefined && !(length_of(this) <= limit))
        throw new RangeError('Array.prototype.' + name + ': length over ' + limit + ' or not a plain number');
      return method.apply(this, arguments);
    } });
  });
})()js" + std::to_string(int(SCRIPT_ARRAY_MAX)) + R"js();
)js";
  return text;
}

const char* const script_prelude_text = R"js(
lr.max_slots = lr.get_max_slots();
lr.seconds_per_tic = lr.get_seconds_per_tic();
lr.tics_per_second = 1 / lr.seconds_per_tic;
lr.first_lap_length = lr.get_first_lap_length();
lr.normal_lap_length = lr.get_normal_lap_length();

lr.get_running_order = function () {
  var order = [];
  var n = lr.get_running_count();
  for (var i = 0; i < n; i++)
    order.push({slot: lr.get_running_order_slot(i), position: lr.get_running_order_position(i),
                time: lr.get_running_order_time(i) * lr.seconds_per_tic});
  return order;
};

lr.frame_handler = function (seconds) {};
lr.frame_handler_ = function (tics) {
  lr.seconds = tics * lr.seconds_per_tic;
  if (lr.frame_handler) lr.frame_handler(lr.seconds);
};
lr.tic_handler = function (seconds) {};
lr.tic_handler_ = function (tics) {
  lr.seconds = tics * lr.seconds_per_tic;
  if (lr.tic_handler) lr.tic_handler(lr.seconds);
};
lr.script_message_handler = function (msg) {};
lr.script_message_handler_ = function (msg) {
  if (lr.script_message_handler) lr.script_message_handler(msg);
};

lr.lap_to_index = function (lap) {
  if (lap == 0) return 0;
  return lr.first_lap_length + lr.normal_lap_length * (lap - 1) - 1;
};
lr.index_to_lap = function (index) {
  if (lr.normal_lap_length == 0 || index < lr.first_lap_length) return 0;
  return 1 + Math.floor((index - lr.first_lap_length) / lr.normal_lap_length);
};

lr.get_position = function (slot) {
  var a = [0, 0, 0];
  return lr.get_position_(slot, a) ? a : null;
};
lr.get_velocity = function (slot) {
  var a = [0, 0, 0];
  return lr.get_velocity_(slot, a) ? a : null;
};

lr.cache_pose_sequence = function (anim) {
  var frames = anim.frame_count, bones = anim.bone_count;
  var n = lr.create_pose_sequence(frames, bones);
  if (n < 0) return n;
  for (var b = 0; b < bones; b++)
    lr.set_pose_sequence_rest(n, b, anim.rest_centers.slice(3 * b, 3 * b + 3));
  for (var f = 0; f < frames; f++) {
    var pose = anim.poses[f];
    for (var b = 0; b < bones; b++)
      lr.set_pose_sequence_frame(n, f, b, pose.centers.slice(3 * b, 3 * b + 3),
                                 pose.rotations.slice(9 * b, 9 * b + 9));
  }
  return n;
};
)js";
