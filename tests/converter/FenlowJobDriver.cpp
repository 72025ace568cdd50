// Runs one job of the mailbox utility without its window:
//   fenlow_job repair|eudora|netscape|pegasus FILE
// Prints the number of messages written; exits 1 with the error text on failure.

#include "converter/FenlowJob.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    const struct {
        const char* Name;
        JobKind Kind;
    } kinds[] = {
        {"repair", JobKind::RepairIndex},
        {"eudora", JobKind::ConvertEudora},
        {"netscape", JobKind::ConvertNetscape},
        {"pegasus", JobKind::ConvertPegasus},
    };
    if (argc == 3) {
        for (const auto& k : kinds) {
            if (std::strcmp(argv[1], k.Name) != 0)
                continue;
            try {
                FenlowJob job;
                job.Run(k.Kind, argv[2]);
                std::printf("%d messages, %lld bytes\n", job.MessageCount(), static_cast<long long>(job.MailboxSize()));
                return 0;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 1;
            }
        }
    }
    std::fprintf(stderr, "usage: fenlow_job repair|eudora|netscape|pegasus FILE\n");
    return 2;
}
