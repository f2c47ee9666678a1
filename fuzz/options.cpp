// The libFuzzer options every target runs with unless its command line says
// otherwise. libFuzzer keeps as rare every feature seen fewer than 256 times
// and searches that list for each feature of each run: in the targets whose
// runs open and edit a document (tens of thousands of features) the search
// took most of the time, a few runs a second. Here only the hundred rarest
// features count as rare. The option goes first, so that the same option on
// the command line, read after it, still wins.
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static char rare[] = "-entropic_feature_frequency_threshold=1";
  static std::vector<char*> args;
  if (*argc < 1) return 0;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, rare);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size() - 1);
  *argv = args.data();
  return 0;
}
