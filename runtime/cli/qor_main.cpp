// The qor command: runs a program file of global statements and procedure steps through the
// host runtime; the exit status is the largest step end code (capped at 255).
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "host/kernel.h"
#include "host/print.h"
#include "runtime/cli/cli_options.h"
#include "runtime/cli/ending_signals.h"
#include "runtime/cli/serve_command.h"
#include "runtime/core/resident_pages.h"
#include "runtime/storage/libraries.h"
#include "runtime/submit/program_runner.h"

namespace {

const char* const kModules[] = {"tolvane", "tolvanea", "tolvanec", "tolvix"};

void print_help() {
    std::printf(
        "usage: qor [options] program.qor\n"
        "       qor [options] -          (the program from standard input; also when it is\n"
        "                                 piped or redirected and no file is named)\n"
        "\n"
        "Runs a program: OPTIONS and LIBNAME statements and procedure steps (PROC name ...;\n"
        "... RUN;).\n"
        "The exit status is 0 when every step ended with code 0, else the largest step code\n"
        "(at most 255); at least 2 when the log or the printed output could not be written.\n"
        "\n"
        "options:\n"
        "  --log FILE          write the log to FILE (default: standard error)\n"
        "  --print FILE        write the printed output to FILE (default: standard output)\n"
        "  --msgids            prefix every numbered message with its table and number\n"
        "  --module-path DIRS  directories (separated by ':') searched for module libraries\n"
        "                      (default: $QOR_MODULE_PATH, then the directory of qor)\n"
        "  --version           print the image texts of the runtime and the modules\n"
        "  --serve ...         serve the Risk component to clients (qor --serve --help)\n"
        "  --help              print this text\n");
}

int print_version() {
    std::printf("qor host runtime %s\n", QOR_RUNTIME_VERSION);
    int rc = 0;
    for (const char* name : kModules) {
        const qor_image_info* image = qor_load_module(name);
        if (!image) {
            rc = 1;
            continue;
        }
        const qor_pcn* pcn = image->pcns[0];
        std::printf("%-8.8s  %.22s release %.6s build %.20s (%.26s) kind %u\n", pcn->name,
                    image->text, image->release, image->build, image->build_date, pcn->kind);
    }
    return rc;
}

// A run that cannot start or go on for want of memory: said on standard error and in the log
// (when one is open and can still take a line), with code 2.
int not_enough_memory(const char* what) {
    std::fprintf(stderr, "qor: not enough memory %s\n", what);
    try {
        xpslog("%1zNot enough memory %s.", what);
        qor::cli::finish_output();
    } catch (...) {
    }
    return 2;
}

int run_qor(int argc, char** argv) {
    // The component server has options of its own (docs/component.md).
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) return qor::cli::serve_command(argc, argv);
    qor::cli::Options options;
    std::string error;
    if (!qor::cli::parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "qor: %s\nTry 'qor --help'.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        print_help();
        return 0;
    }
    if (!qor::cli::apply_options(options, error)) {
        std::fprintf(stderr, "qor: %s\n", error.c_str());
        return 2;
    }
    if (options.version) return print_version();
    qor::cli::default_sample_library();   // before any thread starts: setenv is not thread-safe
    // A write past the file size limit (ulimit -f) fails with EFBIG and is reported as a full
    // disk is, rather than ending the process by SIGXFSZ without a word.
    signal(SIGXFSZ, SIG_IGN);
    if (!qor::cli::watch_ending_signals()) return not_enough_memory("to start a thread");
    // WORK is made at the start of the run, so that an interrupted run never leaves one behind.
    if (qor::runtime::library_directory("WORK").empty())
        std::fprintf(stderr, "qor: the WORK directory cannot be created\n");
    qor_pidb* pidb = qor_global_pidb();
    pidb->program_path = options.program.c_str();
    pidb->argc = argc;
    pidb->argv = argv;
    // The code the libraries ran to start (LLVM's option registrations reach all over it) is not
    // needed by the program: unmapped now, it no longer adds to the run's peak.
    qor::runtime::release_clean_code_pages();
    qor::runtime::ProgramResult result = qor::runtime::run_program_file(options.program);
    int code = result.worst_code;
    code = code > 255 ? 255 : (code < 0 ? 255 : code);
    const std::string lost = qor::cli::end_run();
    if (!lost.empty()) {
        // Output that did not reach its file is a failed run, whatever the steps ended with.
        std::fprintf(stderr, "qor: output was lost: %s\n", lost.c_str());
        if (code < 2) code = 2;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Memory that runs out where no step answers for it (the start, the end) ends the run with a
    // message and code 2, never with the signal of an uncaught exception.
    try {
        return run_qor(argc, argv);
    } catch (const std::bad_alloc&) {
        return not_enough_memory("to run the program");
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::resource_unavailable_try_again || e.code() == std::errc::not_enough_memory)
            return not_enough_memory("to start a thread");
        std::fprintf(stderr, "qor: %s\n", e.what());
        return 2;
    }
}
