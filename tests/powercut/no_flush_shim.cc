// Preloaded to prove that the power-cut sweeps catch a program that does not
// flush: its fsync, fdatasync and syncfs succeed and do nothing.
extern "C" int fsync(int) { return 0; }
extern "C" int fdatasync(int) { return 0; }
extern "C" int syncfs(int) { return 0; }
