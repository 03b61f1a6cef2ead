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

/* Loads the loader image and the Textalker image from the two paths, boots
 * them in a fresh emulated machine and returns the new instance, owned by the
 * caller until orvalo_destroy. On failure returns NULL and, when message is
 * not NULL, writes a NUL-terminated reason of at most message_size bytes
 * there. Fails while another instance is live. */
orvalo_instance *orvalo_create(const char *loader_path, const char *textalker_path,
                               char *message, size_t message_size);
/* Frees the instance and everything it holds; afterwards a new instance may
 * be created. NULL does nothing. */
void orvalo_destroy(orvalo_instance *o);
/* The version of this call interface (6); needs no instance. */
int orvalo_api_version(void);
/* The version text found in the loader image; the string lives inside the
 * instance and is valid until orvalo_destroy. */
const char *orvalo_textalker_version(const orvalo_instance *o);
/* How many Ctrl-D commands in the text were malformed or unknown and were
 * ignored. */
uint32_t orvalo_malformed_count(const orvalo_instance *o);
/* Sets the malformed-command count back to 0. */
void orvalo_clear_malformed_count(orvalo_instance *o);
/* How many runs of the 6502 or the chip hit a step limit; the audio around
 * each is wrong. Never cleared. */
uint32_t orvalo_overrun_count(const orvalo_instance *o);

/* Whether output has been lost: 0 while every sample the queued text made has
 * come out, else one or both of these bits.
 * ORVALO_FAILED_MEMORY: an allocation failed, and with it text or speech was
 *   lost. orvalo_speak could not queue a text (it returned -1 and queued
 *   nothing), text could not be prepared for speaking (it stays queued and
 *   is tried again by the next orvalo_read or orvalo_available), or an
 *   utterance's samples could not be stored or converted to the output rate
 *   (the whole utterance was dropped, so no sample at a wrong rate and no
 *   partial utterance comes out). orvalo_reset clears this bit, together
 *   with the text and samples it discards.
 * ORVALO_FAILED_EMULATION: the emulated machine has stopped for good (a wild
 *   jump, the sample store could not grow, or the unread samples reached the
 *   2^28 limit); the text after that point is not spoken and orvalo_speak
 *   returns -1. Only a new instance clears it.
 * Emulation overruns and malformed commands are not failures: they have
 * counts of their own. A null instance gives 0. */
#define ORVALO_FAILED_MEMORY 1
#define ORVALO_FAILED_EMULATION 2
int orvalo_failed(const orvalo_instance *o);
/* Stores the character (a space) that text normalisation puts in place of
 * one it cannot map; no terminator is written. NULL does nothing. */
void orvalo_default_replacement(char *c);

/* Settings. Each takes effect at the next utterance, except the frame rate
 * and the speed, which reach the chip at once. */

/* Output sample rate in Hz: 4000 to 192000, or 0 for the chip's native
 * 8000 (default). */
int orvalo_set_rate(orvalo_instance *o, uint32_t hz);
/* Chip clock multiplier, 0.25 to 4.0 (default 1.0): speed and pitch
 * together. */
int orvalo_set_clock(orvalo_instance *o, double multiplier);
/* The chip's frame-rate step, 0 to 3 (default 0): speed only. */
int orvalo_set_frame_rate(orvalo_instance *o, uint32_t step);
/* Speed multiplier, 0.25 to 4.0 (default 1.0): speed only, pitch kept. */
int orvalo_set_speed(orvalo_instance *o, double multiplier);
/* Textalker's compressed speech: any nonzero value turns it on; never
 * refused. */
int orvalo_set_compressed(orvalo_instance *o, int on);
/* Textalker pitch, 0 to 63 (default 24). */
int orvalo_set_pitch(orvalo_instance *o, uint32_t pitch);
/* How the pitch is sent to Textalker: 1 with its F command, 0 with P
 * (default). */
int orvalo_set_fp_mode(orvalo_instance *o, uint32_t mode);
/* Textalker's L (1) or W (0, default) state. */
int orvalo_set_lw_mode(orvalo_instance *o, uint32_t mode);
/* Textalker's N (0), S (1, default) or A (2) state. */
int orvalo_set_nsa_mode(orvalo_instance *o, uint32_t mode);
/* Textalker volume, 0 to 15 (default 12). */
int orvalo_set_volume(orvalo_instance *o, uint32_t volume);
/* Textalker's pause between words, 0 to 15 (default 0). */
int orvalo_set_word_delay(orvalo_instance *o, uint32_t delay);
/* Textalker's repeat-character threshold, 0 to 99 (default 99, off). */
int orvalo_set_repeat_filter(orvalo_instance *o, uint32_t threshold);
/* Lines longer than this many characters are split, 0 to 255 (default 80);
 * 0 never splits. */
int orvalo_set_chunk(orvalo_instance *o, uint32_t length);
/* 1: an index mark ends the current utterance like every other Ctrl-D
 * command; 0 (default): marks do not break the speech. */
int orvalo_set_split_at_marks(orvalo_instance *o, uint32_t on);
/* 1: the text goes to Textalker untouched, without normalisation; 0
 * (default). */
int orvalo_set_raw(orvalo_instance *o, uint32_t on);

/* Getters: each returns the value its setter stored. */
uint32_t orvalo_get_rate(const orvalo_instance *o);           /* the output rate in Hz */
double orvalo_get_clock(const orvalo_instance *o);            /* the chip clock multiplier */
uint32_t orvalo_get_frame_rate(const orvalo_instance *o);     /* the chip's frame-rate step */
double orvalo_get_speed(const orvalo_instance *o);            /* the speed multiplier */
uint32_t orvalo_get_compressed(const orvalo_instance *o);     /* 1 when compressed speech is on, else 0 */
uint32_t orvalo_get_pitch(const orvalo_instance *o);          /* Textalker's pitch */
uint32_t orvalo_get_fp_mode(const orvalo_instance *o);        /* 1 when the pitch is sent with F, 0 with P */
uint32_t orvalo_get_lw_mode(const orvalo_instance *o);        /* Textalker's L (1) or W (0) state */
uint32_t orvalo_get_nsa_mode(const orvalo_instance *o);       /* Textalker's N (0), S (1) or A (2) state */
uint32_t orvalo_get_volume(const orvalo_instance *o);         /* Textalker's volume */
uint32_t orvalo_get_word_delay(const orvalo_instance *o);     /* Textalker's pause between words */
uint32_t orvalo_get_repeat_filter(const orvalo_instance *o);  /* the repeat-character threshold */
uint32_t orvalo_get_chunk(const orvalo_instance *o);          /* the split length, low 32 bits */
uint32_t orvalo_get_split_at_marks(const orvalo_instance *o); /* 1 when index marks end utterances */
uint32_t orvalo_get_raw(const orvalo_instance *o);            /* 1 when the text goes untouched */

/* Text, samples and index marks */

/* Queues a copy of the NUL-terminated text; nothing is rendered yet. Returns
 * 0, or -1 for NULL arguments, no memory, or an emulation that has stopped
 * (the text is then queued but never spoken). */
int orvalo_speak(orvalo_instance *o, const char *text);
/* Bytes of queued text not yet rendered. */
uint64_t orvalo_pending_text(const orvalo_instance *o);
/* Renders queued text until at least minimum samples are ready or nothing is
 * left, and returns the number ready. */
uint64_t orvalo_available(orvalo_instance *o, uint64_t minimum);
/* Samples ready to read, without rendering anything; needs a live
 * instance. */
uint64_t orvalo_buffered(const orvalo_instance *o);
/* Copies up to max samples (signed 16-bit, mono, at the output rate) into
 * out, rendering the next piece of text when none are ready, and returns how
 * many it copied; 0 when everything queued has been read. */
uint64_t orvalo_read(orvalo_instance *o, int16_t *out, uint64_t max);
/* When the next index mark has been reached by the samples read so far,
 * stores its number through mark (unless NULL) and returns 1; else 0. Marks
 * come out in the order of the text. */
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
/* Drops all queued text, samples and marks. Settings, counters and the
 * machine are kept, and no 6502 code runs. */
void orvalo_reset(orvalo_instance *o);

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif
