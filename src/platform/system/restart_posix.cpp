// POSIX glue of the restart: the process image is replaced with execv.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/restart.h"

namespace kit {
namespace {

class ExecReplacer final : public ProcessReplacer {
public:
    bool Replace(const std::string& executable, const std::vector<std::string>& arguments) override {
        std::vector<std::string> texts;
        texts.reserve(arguments.size() + 1);
        texts.push_back(executable);
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        argv.reserve(texts.size() + 1);
        for (std::string& text : texts) argv.push_back(text.data());
        argv.push_back(nullptr);
        // Whatever the streams still buffer would be lost with the old image.
        std::fflush(nullptr);
        // The new image inherits the signal mask: it starts with none blocked, as from a shell.
        sigset_t none;
        sigemptyset(&none);
        sigset_t before;
        ::pthread_sigmask(SIG_SETMASK, &none, &before);
        ::execv(executable.c_str(), argv.data());
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return false;
    }
};

}  // namespace

ProcessReplacer& ExecProcessReplacer() {
    static ExecReplacer* const replacer = new ExecReplacer;
    return *replacer;
}

}  // namespace kit
