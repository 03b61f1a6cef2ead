/* Reads words, one a line, and prints each with the phonemes the voice
 * gives it said alone ("WORD<TAB>PH PH ..."), stress digits on the vowels
 * that carry one. Built and run by lexicon.py against a voice data file. */
#include <stdio.h>
#include <string.h>

#include "voice.h"
#include "voice_data.h"

unsigned char voice_stream[VOICE_STREAM_SIZE];
struct voice_settings voice_set;


int main(void)
{
    char text[256];
    unsigned int i;
    size_t n;
    voice_defaults();
    while (fgets(text, sizeof text, stdin)) {
        n = strcspn(text, "\r\n");
        text[n] = 0;
        voice_text((const unsigned char *)text, (unsigned char)n);
        fputs(text, stdout);
        putchar('\t');
        for (i = 0; i < voice_count; ++i) {
            unsigned char c = voice_ph[i] & PHONEME_MASK;
            if (c == PH_PAU)
                continue;
            fputs(ph_name[c], stdout);
            if (voice_ph[i] & STRESS_PRIMARY)
                putchar('1');
            else if (voice_ph[i] & STRESS_SECONDARY)
                putchar('2');
            putchar(' ');
        }
        putchar('\n');
    }
    return 0;
}
