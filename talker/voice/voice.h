/* The talker's English voice: text to phonemes to chip frames.
 *
 * Portable C for cc65 (the 6502 program) and for the host (tests and the
 * voice tools). The 6502 build provides the port_* calls in port.s; a host
 * build provides its own that capture the bytes.
 *
 *     voice_defaults();
 *     voice_speak(line, length);   on a carriage return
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

/* Speaks one line: converts it all to phonemes first, then streams frames
 * to the chip. Returns once the last byte is in the chip's FIFO. */
void voice_speak(const unsigned char *text, unsigned char length);

/* Phoneme buffer filled by voice_text, read by voice_frames. */
#define VOICE_MAX_PHONEMES 600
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

/* The speech port: begin an utterance, send one byte of the frame bit
 * stream (waiting while the FIFO is full), end it. */
void port_begin(void);
void port_byte(unsigned char value);
void port_end(void);

#endif
