// Seen first by every game file: the game reaches SDL, EGL and curl only
// through the engine's free functions (iPhone_*, GC_*, OGLES_*).
#error "a game file may not include a platform library's header"
