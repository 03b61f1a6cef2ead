/* A C program using the installed library: speaks a text with a voice folder
 * and writes a WAV file, then reads the file back and checks its header
 * against the samples it pulled.
 *
 *     speak_c VOICE_DIR RATE TEXT OUT.wav
 */
#include <orvalo/orvalo.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if ORVALO_VERSION_MAJOR != 1
#error "built against an orvalo header of another major version"
#endif

/* Main runs in one pass: create an instance, set its rate, submit the text, pull samples until a
   read returns 0, then write the file. The header has to wait for the last read because its sizes
   depend on the sample count. put16 and put32 store numbers low byte first, as RIFF requires,
   whatever the host's byte order, and get32 reverses that for the check at the end. A failed step
   leaves main through fail, so the exit status is 1. */
static void put16(unsigned char *p, unsigned v) {
    p[0] = (unsigned char)(v & 0xff);
    p[1] = (unsigned char)(v >> 8 & 0xff);
}

static void put32(unsigned char *p, unsigned long v) {
    put16(p, (unsigned)(v & 0xffff));
    put16(p + 2, (unsigned)(v >> 16 & 0xffff));
}

/* Each byte is widened before its shift, so a top byte of 0x80 or more never lands in the sign bit
   of an int. */
static unsigned long get32(const unsigned char *p) {
    return (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 | (unsigned long)p[3] << 24;
}

static int fail(const char *what) {
    fprintf(stderr, "speak_c: %s\n", what);
    return 1;
}

int main(int argc, char **argv) {
    char loader[4096], talker[4096], msg[256];
    if (argc != 5) return fail("usage: speak_c VOICE_DIR RATE TEXT OUT.wav");
    snprintf(loader, sizeof loader, "%s/loader.bin", argv[1]);
    snprintf(talker, sizeof talker, "%s/talker.bin", argv[1]);

    orvalo_instance *o = orvalo_create(loader, talker, msg, sizeof msg);
    if (!o) return fail(msg);
    if (orvalo_set_rate(o, (uint32_t)strtoul(argv[2], NULL, 10)) != 0) return fail("rate refused");
    /* The rate is taken back from the instance, and this value rather than the argument goes into
       the header and the length check. */
    uint32_t rate = orvalo_get_rate(o);
    if (orvalo_speak(o, argv[3]) != 0) return fail("orvalo_speak failed");

    size_t count = 0, cap = 1 << 16;
    int16_t *samples = malloc(cap * sizeof *samples);
    uint64_t n;
    if (!samples) return fail("out of memory");
    for (;;) {
        /* A read may store up to 1024 samples, so that much room must be free beforehand. With the
           initial 65536, the buffer doubles once count exceeds 64512. */
        if (cap - count < 1024) {
            int16_t *grown = realloc(samples, 2 * cap * sizeof *samples);
            if (!grown) return fail("out of memory");
            samples = grown;
            cap *= 2;
        }
        if ((n = orvalo_read(o, samples + count, 1024)) == 0) break;
        count += (size_t)n;
    }
    if (orvalo_failed(o) != 0) return fail("the engine lost output");
    orvalo_destroy(o);

    unsigned char h[44];
    memcpy(h, "RIFF", 4);
    /* The RIFF size leaves out the first 8 bytes: 1000 samples give 2036 here, in a file of 2044
       bytes. */
    put32(h + 4, 36 + 2 * (unsigned long)count);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 1);
    put32(h + 24, rate);
    put32(h + 28, 2 * (unsigned long)rate);
    put16(h + 32, 2);
    put16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put32(h + 40, 2 * (unsigned long)count);
    FILE *f = fopen(argv[4], "wb");
    if (!f) return fail("cannot open the output file");
    fwrite(h, 1, sizeof h, f);
    for (size_t i = 0; i < count; i++) {
        unsigned char b[2];
        /* Going through uint16_t keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE
           FF. */
        put16(b, (unsigned)(uint16_t)samples[i]);
        fwrite(b, 1, 2, f);
    }
    /* Buffered output may reach the disk only here, so a write error can first show up in this
       result. */
    if (fclose(f) != 0) return fail("cannot write the output file");
    free(samples);

    /* Read back: a PCM mono 16-bit header whose sizes match the samples. */
    unsigned char r[44];
    f = fopen(argv[4], "rb");
    if (!f || fread(r, 1, sizeof r, f) != sizeof r) return fail("cannot read the WAV back");
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fclose(f);
    if (memcmp(r, "RIFF", 4) || memcmp(r + 8, "WAVEfmt ", 8) || memcmp(r + 36, "data", 4) ||
        get32(r + 16) != 16 || r[20] != 1 || r[22] != 1 || r[34] != 16 || get32(r + 24) != rate)
        return fail("bad WAV header");
    if (get32(r + 40) != 2 * (unsigned long)count || get32(r + 4) != 36 + get32(r + 40) ||
        size != 44 + 2 * (long)count)
        return fail("WAV sizes do not match the samples");
    if (count < rate / 4) return fail("less than a quarter second of speech");
    printf("%zu samples at %lu Hz, library %d.%d.%d\n", count, (unsigned long)rate, ORVALO_VERSION_MAJOR,
           ORVALO_VERSION_MINOR, ORVALO_VERSION_PATCH);
    return 0;
}
