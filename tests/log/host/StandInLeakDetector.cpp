// A stand-in for the leak-detection module: a host that has it loaded has its log object destroyed at exit.
extern "C" __attribute__((visibility("default"))) int standInLeakDetector() {
  return 1;
}
