/*
 * Carries out the mixer: each voice stays in the mixer's all-voice list from creation to free and,
 * while playing, also sits in one list per channel chosen by its current level. mixer_mix walks
 * those lists from level 31 down, so the budget goes to the loudest channels first. For each voice
 * channel, mix_channel either plays it through its level's table or only advances it. After
 * mixing, restarts are cleared, channel 1's position is set from channel 0's, and stopped or ended
 * voices leave the lists; sample buffers are shared by reference count.
 */
#include "platform/audio_mixer.h"

#include <algorithm>

namespace {

constexpr uint32_t kFractionOne = 1u << 31;  // one whole sample in the 31-bit fraction

int clamp_int(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

void list_link(Mixer& m, Voice* v, int channel) {
  Voice*& head = m.lists[channel][v->level[channel]];
  v->prev[channel] = nullptr;
  v->next[channel] = head;
  if (head) head->prev[channel] = v;
  head = v;
}

void list_unlink(Mixer& m, Voice* v, int channel) {
  if (v->prev[channel])
    v->prev[channel]->next[channel] = v->next[channel];
  else if (m.lists[channel][v->level[channel]] == v)
    m.lists[channel][v->level[channel]] = v->next[channel];
  if (v->next[channel]) v->next[channel]->prev[channel] = v->prev[channel];
  v->prev[channel] = v->next[channel] = nullptr;
}

void voice_link(Voice* v) {
  list_link(*v->mixer, v, 0);
  if (v->stereo) list_link(*v->mixer, v, 1);
}

void voice_unlink(Voice* v) {
  list_unlink(*v->mixer, v, 0);
  if (v->stereo) list_unlink(*v->mixer, v, 1);
}

// The level lists are indexed by level, and list_unlink finds the head by it, so a playing voice
// leaves its lists before its levels change and rejoins them after.
void update_levels(Voice* v) {
  if (v->playing) voice_unlink(v);
  mixer_levels(v->volume, v->pan, v->stereo, v->level);
  if (v->playing) voice_link(v);
}

// How a voice steps through its buffer per output sample: whole samples,
// plus a 31-bit fraction that carries into the position.
struct Step {
  int64_t whole;
  uint32_t fraction;
};

// Rate over nominal rate as whole samples plus a fraction out of 2^31. Rate 33075 at nominal 22050
// gives whole 1 and fraction 11025 x 97391 = 1073735775, just under half of 2^31 because 2^31 /
// 22050 is truncated. Rate 0 gives no step, so the voice holds its place.
Step voice_step(const Voice& v) {
  if (v.nominal_rate <= 0) return {0, 0};
  int64_t rate = v.rate, nominal = v.nominal_rate;
  return {rate / nominal, uint32_t((rate % nominal) * (int64_t(kFractionOne) / nominal))};
}

// One channel's place in its buffer while it is mixed.
struct Cursor {
  int64_t position;
  uint32_t fraction;
  bool ended;  // a voice without loop ran off its end
};

inline void cursor_step(Cursor& c, const Step& s) {
  c.position += s.whole;
  c.fraction += s.fraction;
  if (c.fraction >= kFractionOne) {
    c.fraction -= kFractionOne;
    ++c.position;
  }
}

// Past the end: a looping voice wraps, another ends.
inline void cursor_wrap(Cursor& c, int64_t length, bool loop) {
  if (c.position < length) return;
  if (loop) {
    c.position %= length;
  } else {
    c.position = 0;
    c.ended = true;
  }
}

// Mixes one channel of a voice into the accumulators at level b (0 = silenced).
void mix_channel(Mixer& m, Voice& v, int channel, int b) {
  const uint8_t* s = v.samples->bytes.data();
  const int64_t length = int64_t(v.samples->bytes.size());
  const int stride = m.stereo ? 2 : 1;
  int32_t* acc = m.accumulators.data() + channel;
  const int f = m.fragment;
  const Step step = voice_step(v);
  Cursor c{v.position[channel], v.fraction[channel], false};
  int i = 0;

  // A changed level or a restart waits for the middle crossing at the old level.
  const int old = v.last_level[channel];
  // Plays on at the old level until the sample's top bit flips, that is until the wave crosses
  // 128, or until the fragment or the buffer ends. last_level takes b afterwards whether or not a
  // crossing came, so the wait lasts at most the rest of this fragment.
  if (old != 0 && (b != old || v.restart)) {
    const int16_t* T = m.table[old];
    const int top = s[c.position] & 0x80;
    while (i < f) {
      uint8_t u = s[c.position];
      if ((u & 0x80) != top) break;
      acc[i * stride] += T[u];
      ++i;
      cursor_step(c, step);
      if (c.position >= length) {
        c.position = 0;
        if (!v.loop) c.ended = true;
        break;
      }
    }
  }
  v.last_level[channel] = b;
  // The restart takes effect here, after any wait, so the voice goes back to its start from the
  // crossing on.
  if (v.restart) {
    c.position = 0;
    c.fraction = 0;
  }
  if (!(v.stopped || c.ended || i >= f)) {
    if (b > 0) {
      const int16_t* T = m.table[b];
      for (; i < f; ++i) {
        acc[i * stride] += T[s[c.position]];
        cursor_step(c, step);
        if (c.position >= length) {
          cursor_wrap(c, length, v.loop);
          if (c.ended) break;
        }
      }
    } else {
      // Only the position moves, exactly as it would have if heard.
      uint64_t rest = uint64_t(f - i);
      // rest is at most MIXER_MAX_FRAGMENT and step.fraction is below 2^31, so the product fits in
      // 64 bits; the bits above 31 carry into the position just as stepping one sample at a time
      // would.
      uint64_t fraction = uint64_t(c.fraction) + rest * step.fraction;
      c.position += int64_t(rest) * step.whole + int64_t(fraction >> 31);
      c.fraction = uint32_t(fraction & (kFractionOne - 1));
      cursor_wrap(c, length, v.loop);
    }
  }
  v.position[channel] = c.position;
  v.fraction[channel] = c.fraction;
  if (c.ended) v.ended = true;
}

}  // namespace

bool mixer_init(Mixer& m, int rate, int fragment, bool stereo, bool sixteen_bit, int budget) {
  if (rate <= 0 || rate > MIXER_MAX_RATE || fragment <= 0 || fragment > MIXER_MAX_FRAGMENT) return false;
  m.rate = rate;
  m.fragment = fragment;
  m.stereo = stereo;
  m.sixteen_bit = sixteen_bit;
  m.budget = std::max(0, budget);
  m.accumulators.assign(size_t(fragment) * (stereo ? 2 : 1), 0);
  // The output starts as silence in its format: 0 for 16-bit signed, 128 for 8-bit unsigned.
  m.output.assign(size_t(mixer_fragment_bytes(m)), sixteen_bit ? 0 : 128);
  return true;
}

void mixer_shutdown(Mixer& m) {
  while (m.voices) mixer_voice_free(m.voices);
  m.accumulators.clear();
  m.output.clear();
}

int mixer_fragment_bytes(const Mixer& m) { return m.fragment * (m.stereo ? 2 : 1) * (m.sixteen_bit ? 2 : 1); }

// Each side scales the volume by its share of the pan range and shifts down by 26 bits to 0..31.
// Full volume at pan -32768 gives 65535 x 32767 >> 26 = 31 left and 0 right; at pan 0 it gives 15
// on both sides. Mono forces pan -32768, so everything goes to channel 0.
void mixer_levels(int volume, int pan, bool stereo, int out[2]) {
  int64_t v = clamp_int(volume, 0, 32767);
  int64_t p = stereo ? clamp_int(pan, -32768, 32767) : -32768;
  out[0] = int(((32767 - p) * v) >> 26);
  out[1] = int((v * (p + 32768)) >> 26);
}

// Signed offsets from 128, scaled by L/32 with a one-step dead zone: bytes 127, 128 and 129 give
// 0. At level 31, byte 255 gives 126 x 31 / 32 = 122 and byte 0 gives -123; level 0 stays all
// zero.
void mixer_build_tables(Mixer& m) {
  for (int L = 1; L < MIXER_LEVELS; ++L) {
    int16_t* T = m.table[L];
    T[128] = 0;
    for (int d = 1; d <= 127; ++d) {
      T[128 + d] = int16_t((d - 1) * L / 32);
      T[128 - d] = int16_t(-((d - 1) * L / 32));
    }
    T[0] = int16_t(-(127 * L / 32));
  }
  m.tables_built = true;
}

Voice* mixer_voice_create(Mixer& m, int n, const uint8_t* samples, int source_rate) {
  if (n <= 0 || !samples || source_rate < 0 || m.rate <= 0) return nullptr;
  int64_t length = source_rate == 0 ? n : int64_t(n) * m.rate / source_rate;
  if (length <= 0 || length > MIXER_MAX_VOICE_SAMPLES) return nullptr;
  if (!m.tables_built) mixer_build_tables(m);
  MixerSamples* buffer = new MixerSamples;
  buffer->references = 1;
  buffer->bytes.resize(size_t(length));
  // Nearest-sample stepping: n / length whole samples per output sample and
  // a carry from the remainder.
  int64_t index = 0, error = 0, whole = n / length, rest = n % length;
  // For example, 11025 samples at 11025 per second into a 22050 output make 22050 samples; whole
  // is 0 and rest is 11025, so index rises every second step and each source sample is written
  // twice.
  for (int64_t j = 0; j < length; ++j) {
    buffer->bytes[size_t(j)] = samples[std::min<int64_t>(index, n - 1)];
    index += whole;
    error += rest;
    if (error >= length) {
      error -= length;
      ++index;
    }
  }
  Voice* v = new Voice;
  v->mixer = &m;
  v->samples = buffer;
  v->nominal_rate = v->rate = m.rate;
  v->stereo = m.stereo;
  v->volume = 32767;
  v->pan = m.stereo ? 0 : -32768;
  mixer_levels(v->volume, v->pan, v->stereo, v->level);
  v->all_next = m.voices;
  if (m.voices) m.voices->all_prev = v;
  m.voices = v;
  return v;
}

Voice* mixer_voice_clone(Voice* from) {
  if (!from) return nullptr;
  Mixer& m = *from->mixer;
  Voice* v = new Voice(*from);
  // The copy takes the owner, levels, positions and settings and shares the buffer, so the
  // buffer's count goes up; flags and links are reset so the clone starts unlinked.
  v->samples->references++;
  v->playing = false;
  v->restart = false;
  v->stopped = v->ended = false;
  v->prev[0] = v->prev[1] = v->next[0] = v->next[1] = nullptr;
  v->all_prev = nullptr;
  v->all_next = m.voices;
  if (m.voices) m.voices->all_prev = v;
  m.voices = v;
  return v;
}

void mixer_voice_free(Voice* v) {
  if (!v) return;
  Mixer& m = *v->mixer;
  // A playing voice leaves its level lists first; the buffer is deleted with the last voice that
  // references it.
  if (v->playing) voice_unlink(v);
  if (v->all_prev)
    v->all_prev->all_next = v->all_next;
  else
    m.voices = v->all_next;
  if (v->all_next) v->all_next->all_prev = v->all_prev;
  if (--v->samples->references == 0) delete v->samples;
  delete v;
}

void mixer_voice_start(Voice* v) {
  // The return to the start is done by the next mix at the crossing. An already playing voice
  // stays linked, and clearing stopped and ended keeps it in the lists.
  v->restart = true;
  v->stopped = v->ended = false;
  if (!v->playing) {
    v->playing = true;
    voice_link(v);
  }
}

void mixer_voice_stop(Voice* v) { v->stopped = true; }

void mixer_voice_set_rate(Voice* v, int rate) { v->rate = clamp_int(rate, 0, MIXER_MAX_RATE); }

void mixer_voice_set_volume(Voice* v, int volume) {
  v->volume = clamp_int(volume, 0, 32767);
  update_levels(v);
}

void mixer_voice_set_pan(Voice* v, int pan) {
  v->pan = clamp_int(pan, -32768, 32767);
  update_levels(v);
}

void mixer_voice_set_loop(Voice* v, bool loop) { v->loop = loop; }

int mixer_voice_position(const Voice* v) {
  if (!v->playing || v->restart) return 0;
  return int(v->position[0]);
}

void mixer_voice_write(Voice* v, int count, const uint8_t* samples, int position) {
  if (count <= 0 || !samples) return;
  std::vector<uint8_t>& b = v->samples->bytes;
  int64_t length = int64_t(b.size());
  // For example, length 100, count 250, position 30: the first 150 samples are skipped, at becomes
  // 80 and count becomes 100, so 20 samples land at 80..99 and the other 80 at 0..79. A negative
  // position counts back from the end.
  int64_t at = position % length;
  if (at < 0) at += length;
  if (count > length) {
    int64_t excess = count - length;
    samples += excess;
    at = (at + excess) % length;
    count = int(length);
  }
  int64_t first = std::min<int64_t>(count, length - at);
  std::copy(samples, samples + first, b.begin() + at);
  std::copy(samples + first, samples + count, b.begin());
}

void mixer_mix(Mixer& m) {
  std::fill(m.accumulators.begin(), m.accumulators.end(), 0);
  int budget = m.budget;
  const int channels = m.stereo ? 2 : 1;
  for (int L = MIXER_LEVELS - 1; L >= 0; --L) {
    for (int ch = 0; ch < channels; ++ch) {
      for (Voice* v = m.lists[ch][L]; v; v = v->next[ch]) {
        int b = 0;
        if (L > 0 && budget > 0) {
          b = L;
          --budget;
        }
        mix_channel(m, *v, ch, b);
      }
    }
  }
  for (int L = 0; L < MIXER_LEVELS; ++L) {
    Voice* v = m.lists[0][L];
    while (v) {
      Voice* next = v->next[0];
      v->restart = false;
      v->position[1] = v->position[0];
      v->fraction[1] = v->fraction[0];
      if (v->stopped || v->ended) {
        voice_unlink(v);
        v->stopped = v->ended = false;
        v->playing = false;
        v->last_level[0] = v->last_level[1] = 0;  // silent since: a new start need not wait
      }
      v = next;
    }
  }
  // The clamp keeps the sum within one 8-bit sample's span: two full voices at +122 each add to
  // 244, which is written as 127 x 256 in 16-bit and as 255 in 8-bit after the offset of 128.
  const size_t n = m.accumulators.size();
  if (m.sixteen_bit) {
    for (size_t i = 0; i < n; ++i) {
      int s = clamp_int(m.accumulators[i], -127, 127) * 256;
      m.output[2 * i] = uint8_t(s & 255);
      m.output[2 * i + 1] = uint8_t((s >> 8) & 255);
    }
  } else {
    for (size_t i = 0; i < n; ++i) m.output[i] = uint8_t(clamp_int(m.accumulators[i] + 128, 0, 255));
  }
}
