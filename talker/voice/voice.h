/* The talker's English voice: text to phonemes to chip frames.
 *
 * Portable C for cc65 (the 6502 program) and for the host (tests and the
 * voice tools). voice_speak composes the line's whole frame bit stream into
 * voice_stream; the caller then sends it to the chip. The 6502 program
 * places voice_stream and voice_set itself (talker/src); a host build
 * defines them.
 *
 *     voice_defaults();            host only: the 6502 program has its own
 *     voice_speak(line, length);   on a carriage return
 *     send voice_stream[0 .. voice_stream_length)
 */
#ifndef VOICE_H
#define VOICE_H

/* Settings changed by the Ctrl-E sequences. */
struct voice_settings {
    unsigned char pitch;          /* 0-63 */
    unsigned char fixed_pitch;    /* 1 after F: a level pitch, no intonation */
    unsigned char volume;         /* 0-15 */
    unsigned char word_delay;     /* 0-15 frames of silence after each word */
    unsigned char repeat_filter;  /* 0-99: longest run of one character kept */
    unsigned char compressed;     /* 1: shorter sounds and pauses */
    unsigned char letter_mode;    /* 1: every word spelt letter by letter */
    unsigned char punctuation;    /* 0 none, 1 some symbols, 2 all read aloud */
};

extern struct voice_settings voice_set;

void voice_defaults(void);

/* Composes one line: phonemes first, then the frames. voice_stream_length
 * is 0 when the line has nothing to say; otherwise the stream starts with
 * silence, ends with a stop frame and holds at least the 9 bytes that
 * start the chip. */
void voice_speak(const unsigned char *text, unsigned char length);

/* The frame bit stream of the line: fields most significant bit first,
 * packed into bytes from bit 0 up. A line that would not fit is cut at a
 * phoneme. */
#define VOICE_STREAM_SIZE 12032
extern unsigned char voice_stream[VOICE_STREAM_SIZE];
extern unsigned int voice_stream_length;

/* Phoneme buffer filled by voice_text, read by voice_frames. */
#define VOICE_MAX_PHONEMES 500
extern unsigned char voice_ph[VOICE_MAX_PHONEMES];   /* code | stress bits */
extern unsigned char voice_mark[VOICE_MAX_PHONEMES]; /* boundary kind at PH_PAU */
extern unsigned int voice_count;

/* Boundary kinds carried by pauses. */
#define B_WORD 1
#define B_COMMA 2
#define B_PERIOD 3
#define B_QUESTION 4
#define B_EXCLAIM 5

void voice_text(const unsigned char *text, unsigned char length);
void voice_frames(void);

#endif
