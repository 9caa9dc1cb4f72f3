/* FFmpeg's libraries as if built without the encoders that NO_ENCODERS
   names (a comma-separated list), for octa's message on a missing codec
   (LD_PRELOAD). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

struct AVCodec;

const struct AVCodec* avcodec_find_encoder_by_name(const char* name) {
    const char* missing = getenv("NO_ENCODERS");
    if (missing && name) {
        size_t length = strlen(name);
        for (const char* p = missing; *p;) {
            const char* end = strchr(p, ',');
            size_t size = end ? (size_t)(end - p) : strlen(p);
            if (size == length && strncmp(p, name, length) == 0) return NULL;
            p += size + (end ? 1 : 0);
        }
    }
    const struct AVCodec* (*real)(const char*) =
        (const struct AVCodec* (*)(const char*))dlsym(RTLD_NEXT, "avcodec_find_encoder_by_name");
    return real ? real(name) : NULL;
}
