/* Linked into octa in the AddressSanitizer build only: libraries loaded at
 * run time stay loaded. SDL and Mesa unload what they loaded (the GL
 * driver above all) when the window closes, leaving blocks that only the
 * unloaded library pointed to; LeakSanitizer, which looks at exit, reports
 * them without naming a single frame, so no suppression could match them.
 * Kept loaded, the library still points to them and they are no leak. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
