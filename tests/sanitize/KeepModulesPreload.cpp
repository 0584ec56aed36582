// Preloaded into the tests of a sanitizer build: libraries stay mapped until the process ends. The leak
// check runs at exit, after Mesa has unloaded its driver and its helper libraries: the blocks those kept
// in their own globals then look lost, and their stacks end in "<unknown module>". Kept loaded, what
// they still hold is reachable and what they really lost is reported with readable frames.

extern "C" int dlclose(void *) {
    return 0;
}
