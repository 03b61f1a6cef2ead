/* orvalo: text to speech by emulation.
 *
 * A minimal session:
 *
 *     char msg[256];
 *     orvalo_instance *o = orvalo_create("loader.bin", "obj.bin", msg, sizeof msg);
 *     if (!o) { fprintf(stderr, "orvalo_create: %s\n", msg); return 1; }
 *     orvalo_speak(o, "Hello world.");
 *     int16_t block[1024];
 *     uint64_t n;
 *     while ((n = orvalo_read(o, block, 1024)) > 0) { ... use n samples ... }
 *     orvalo_destroy(o);
 *
 * The engine is pull-driven: nothing is rendered until orvalo_read or
 * orvalo_available asks for samples. One instance may exist per process,
 * because the emulated 6502's registers are process-wide.
 *
 * Setters return 0 when they accept a value and -1 when they refuse it (the
 * setting is then unchanged). Setters and getters expect a live instance;
 * the queue calls treat a null instance as empty.
 */
#ifndef ORVALO_H
#define ORVALO_H

#include <stddef.h>
#include <stdint.h>

#include "orvalo_version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The library is built with hidden visibility; the calls declared here are
 * its interface. */
#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility push(default)
#endif

typedef struct orvalo_instance orvalo_instance;

/* Lifecycle and information */
orvalo_instance *orvalo_create(const char *loader_path, const char *textalker_path,
                               char *message, size_t message_size);
void orvalo_destroy(orvalo_instance *o);
int orvalo_api_version(void);
const char *orvalo_textalker_version(const orvalo_instance *o);
uint32_t orvalo_malformed_count(const orvalo_instance *o);
void orvalo_clear_malformed_count(orvalo_instance *o);
uint32_t orvalo_overrun_count(const orvalo_instance *o);
void orvalo_default_replacement(char *c);

/* Settings */
int orvalo_set_rate(orvalo_instance *o, uint32_t hz);
int orvalo_set_clock(orvalo_instance *o, double multiplier);
int orvalo_set_frame_rate(orvalo_instance *o, uint32_t step);
int orvalo_set_speed(orvalo_instance *o, double multiplier);
int orvalo_set_compressed(orvalo_instance *o, int on);
int orvalo_set_pitch(orvalo_instance *o, uint32_t pitch);
int orvalo_set_fp_mode(orvalo_instance *o, uint32_t mode);
int orvalo_set_lw_mode(orvalo_instance *o, uint32_t mode);
int orvalo_set_nsa_mode(orvalo_instance *o, uint32_t mode);
int orvalo_set_volume(orvalo_instance *o, uint32_t volume);
int orvalo_set_word_delay(orvalo_instance *o, uint32_t delay);
int orvalo_set_repeat_filter(orvalo_instance *o, uint32_t threshold);
int orvalo_set_chunk(orvalo_instance *o, uint32_t length);
int orvalo_set_split_at_marks(orvalo_instance *o, uint32_t on);
int orvalo_set_raw(orvalo_instance *o, uint32_t on);

uint32_t orvalo_get_rate(const orvalo_instance *o);
double orvalo_get_clock(const orvalo_instance *o);
uint32_t orvalo_get_frame_rate(const orvalo_instance *o);
double orvalo_get_speed(const orvalo_instance *o);
uint32_t orvalo_get_compressed(const orvalo_instance *o);
uint32_t orvalo_get_pitch(const orvalo_instance *o);
uint32_t orvalo_get_fp_mode(const orvalo_instance *o);
uint32_t orvalo_get_lw_mode(const orvalo_instance *o);
uint32_t orvalo_get_nsa_mode(const orvalo_instance *o);
uint32_t orvalo_get_volume(const orvalo_instance *o);
uint32_t orvalo_get_word_delay(const orvalo_instance *o);
uint32_t orvalo_get_repeat_filter(const orvalo_instance *o);
uint32_t orvalo_get_chunk(const orvalo_instance *o);
uint32_t orvalo_get_split_at_marks(const orvalo_instance *o);
uint32_t orvalo_get_raw(const orvalo_instance *o);

/* Text, samples and index marks */
int orvalo_speak(orvalo_instance *o, const char *text);
uint64_t orvalo_pending_text(const orvalo_instance *o);
uint64_t orvalo_available(orvalo_instance *o, uint64_t minimum);
uint64_t orvalo_buffered(const orvalo_instance *o);
uint64_t orvalo_read(orvalo_instance *o, int16_t *out, uint64_t max);
int orvalo_next_mark(orvalo_instance *o, int32_t *mark);

/* Takes the next reached index mark like orvalo_next_mark and also stores,
 * through sample (may be null), the exact place where it falls: the number of
 * samples orvalo_read had returned since orvalo_create or the last
 * orvalo_reset when the mark's place was reached. Counting runs on across
 * utterances and across the queues emptying themselves, so the value is the
 * index of the first output sample after the mark in everything read since
 * then. Samples discarded unread by orvalo_reset are not counted, and a reset
 * starts the count again from 0. Returns 1 when a mark was taken, else 0
 * (nothing is stored). */
int orvalo_next_mark_at(orvalo_instance *o, int32_t *mark, uint64_t *sample);
void orvalo_reset(orvalo_instance *o);

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif
