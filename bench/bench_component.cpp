// Component service round trips (request parsed, service run, reply written) against the same
// work done by a qor program in the same process, in interleaved rounds:
//  - definitions: 200 variables, two methods and two instrument types into a new environment,
//    saved (the services: NewEnvironment, SetVariable x 200, SetGenTransformInfo x 2, the action
//    setTransactionType x 2, SaveEnvironmentAs; the program: ENVIRONMENT NEW=, DECLARE, METHOD,
//    INSTRUMENT, saved at the step's end);
//  - a run: the desk of tests/e2e/project_run.qor opened and its project run (the services:
//    OpenEnvironment, RunProject, GetOutputDetail; the program: ENVIRONMENT OPEN=, RUNPROJECT).
// The results are cross-checked: both environments list the same variables, methods and types,
// and both runs write the same instrument values. Prints the median of each side, their ratio
// against the target, and the cores and load average.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "component/services/service_vector.h"
#include "host/kernel.h"
#include "runtime/core/print_internal.h"
#include "runtime/storage/libraries.h"
#include "runtime/submit/program_runner.h"

namespace {

constexpr int kRounds = 7;
constexpr int kExtraVariables = 194;   // with notional, strike, maturity, spot, rate, sigma: 200
constexpr double kRatioTarget = 1.5;

const char kZcb[] = "_value_ = notional * exp(-rate * maturity);";
const char kBs[][100] = {"sq = sqrt(maturity);",
                         "d1 = (log(spot / strike) + (rate + 0.5 * sigma * sigma) * maturity) / (sigma * sq);",
                         "_value_ = spot * probnorm(d1) - strike * exp(-rate * maturity) * probnorm(d1 - sigma * sq);"};

std::string extra_name(int i) {
    char name[8];
    std::snprintf(name, sizeof name, "x%03d", i);
    return name;
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The services, reached through the module's published vector as a client reaches them.
struct Services {
    svc_init_fn init = nullptr;
    svc_term_fn term = nullptr;
    svc_call_fn call = nullptr;
    RSKSVCCTX* context = nullptr;
    std::string reply;
    bool failed = false;

    bool load() {
        if (wiinstl(kServiceVectorCode, "TOLVIX  ", 1) != 0) return false;
        init = reinterpret_cast<svc_init_fn>(wivslot(kServiceVector, kServiceSlotInit));
        term = reinterpret_cast<svc_term_fn>(wivslot(kServiceVector, kServiceSlotTerm));
        call = reinterpret_cast<svc_call_fn>(wivslot(kServiceVector, kServiceSlotCall));
        context = init ? init() : nullptr;
        return context != nullptr && call != nullptr;
    }
    // A new context in place of the one in use (not timed).
    bool restart() {
        term(context);
        context = init();
        return context != nullptr;
    }
    // One call; a reply with status 1 marks the side failed.
    const std::string& operator()(const char* method, std::vector<std::string> arguments) {
        std::vector<const char*> texts;
        for (const std::string& a : arguments) texts.push_back(a.c_str());
        const char* text = nullptr;
        uint32_t length = 0;
        if (call(context, method, static_cast<int>(texts.size()), texts.data(), &text, &length) != 0 || !text ||
            std::string_view(text, length).find("<N n=\"status\">0</N>") == std::string_view::npos) {
            failed = true;
            std::fprintf(stderr, "bench_component: %s failed: %.*s\n", method, static_cast<int>(length), text ? text : "");
        }
        reply.assign(text ? text : "", length);
        return reply;
    }
};

constexpr const char* kRoot = "<L xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";

// The list forms GetVariable, GetGenTransformInfo and GetTransactionType answer, as a client
// sends them back.
std::string variable_document(const std::string& name, bool factor) {
    std::string d = kRoot;
    d += "<S n=\"OBJTYPE\">VARIABLE</S>";
    d += factor ? "<S n=\"KIND\">Risk Factor</S>" : "<S n=\"KIND\">Instrument</S>";
    d += "<S n=\"NAME\">" + name + "</S><S n=\"LABEL\" xsi:nil=\"true\"/><S n=\"TYPE\">Numeric</S>";
    d += factor ? "<S n=\"ROLE\">Risk factor variable</S><S n=\"GROUP\">Risk factor variable</S>"
                : "<S n=\"ROLE\">Instrument variable</S><S n=\"GROUP\">Instrument variable</S>";
    d += "<S n=\"FORMAT\" xsi:nil=\"true\"/><N n=\"LENGTH\">8</N><N n=\"DIMENSION\">0</N><N n=\"DROP\">0</N>"
         "<N n=\"NOFX\">0</N><N n=\"NOHOLDING\">0</N><N n=\"NOSHORTPOS\">0</N><N n=\"VARPOST\">0</N>"
         "<S n=\"CURRENCY\"><![CDATA[   ]]></S><S n=\"FROMCUR\"><![CDATA[   ]]></S>"
         "<N n=\"MATURITY\" xsi:nil=\"true\"/><S n=\"MUNIT\">Unknown unit</S><S n=\"REFNAME1\" xsi:nil=\"true\"/>"
         "<S n=\"REFNAME2\" xsi:nil=\"true\"/><N n=\"SCALE\" xsi:nil=\"true\"/>";
    d += factor ? "<S n=\"MLEVEL\">Ratio</S>" : "<S n=\"MLEVEL\">Undefined</S>";
    return d + "<N n=\"ROLLUP\">0</N><N n=\"COMPTYPE\">0</N></L>";
}

std::string method_document(const char* name, const std::vector<std::string>& statements) {
    std::string d = kRoot;
    d += "<N n=\"FORMVERSION\">1</N><S n=\"NAME\">" + std::string(name) +
         "</S><S n=\"KIND\">P</S><S n=\"DESC\" xsi:nil=\"true\"/><N n=\"NSTMT\">" +
         std::to_string(statements.size() + 2) + "</N><L n=\"SOURCE\"><S>METHOD " + name + " KIND=PRICE;</S>";
    for (const std::string& s : statements) d += "<S><![CDATA[" + s + "]]></S>";
    return d + "<S>ENDMETHOD;</S></L><S n=\"VERSION\">V9      </S></L>";
}

std::string type_document(const char* name, const char* first, const char* method) {
    std::string d = kRoot;
    d += "<S n=\"OBJTYPE\">TRANSACTION_TYPE</S><S n=\"NAME\">" + std::string(name) +
         "</S><S n=\"SUPER\" xsi:nil=\"true\"/><S n=\"VALRECORD\">NONE</S><L n=\"VARIABLES\">";
    for (const std::string& v : {std::string(first), std::string("MATURITY"), std::string("HOLDING")})
        d += "<L n=\"" + v + "\"><S n=\"NAME\">" + v + "</S></L>";
    return d + "</L><L n=\"DEFAULTS\" xsi:nil=\"true\"/><L n=\"ACTIONS\"><L n=\"PRICE\"><S n=\"DESC\">Pricing "
               "method</S><S n=\"FUNCTION\">" + method + "</S></L></L></L>";
}

// The definitions through the services. The request documents are made beforehand: the work
// measured is that of a client handing over documents it holds.
struct Definitions {
    std::vector<std::string> variables, methods, types;
    Definitions() {
        // In the program's order of definition: the instrument variables, then the risk factors.
        for (const char* v : {"notional", "strike", "maturity"}) variables.push_back(variable_document(v, false));
        for (int i = 1; i <= kExtraVariables; ++i) variables.push_back(variable_document(extra_name(i), false));
        for (const char* v : {"spot", "rate", "sigma"}) variables.push_back(variable_document(v, true));
        methods.push_back(method_document("zcb", {kZcb}));
        methods.push_back(method_document("bs", {kBs[0], kBs[1], kBs[2]}));
        types.push_back(type_document("ZCB", "NOTIONAL", "zcb"));
        types.push_back(type_document("Call", "STRIKE", "bs"));
    }
};

void define_through_services(Services& s, const Definitions& d, const std::string& location) {
    s("NewEnvironment", {std::string(kRoot) + "<S n=\"NAME\">" + location + "</S></L>"});
    for (const std::string& v : d.variables) s("SetVariable", {v});
    for (const std::string& m : d.methods) s("SetGenTransformInfo", {m});
    for (const std::string& t : d.types) s("SetTransactionType", {t});
    s("SaveEnvironmentAs", {""});
}

std::string definitions_program(const std::string& name, const std::string& directory) {
    std::string p = "options generic;\nproc zozu;\n  environment new=" + name + " '" + directory + "' autosave;\n";
    p += "  declare instvars=(notional strike maturity";
    for (int i = 1; i <= kExtraVariables; ++i) p += " " + extra_name(i);
    p += ") num var rfvars=(spot rate sigma) num var;\n";
    p += "  method zcb kind=price; " + std::string(kZcb) + " endmethod;\n";
    p += "  method bs kind=price;\n";
    for (const char* s : kBs) p += "    " + std::string(s) + "\n";
    p += "  endmethod;\n";
    p += "  instrument ZCB variables=(notional maturity Holding) methods=(price zcb);\n";
    p += "  instrument Call variables=(strike maturity Holding) methods=(price bs);\nrun;\n";
    return p;
}

// The desk of tests/e2e/project_run.qor, built once before the rounds.
std::string desk_program() {
    return "options generic;\nlibname scratch 'data/scratch';\n"
           "proc import datafile=\"data/run_zcb.csv\" out=scratch.zcb dbms=csv replace; run;\n"
           "proc import datafile=\"data/run_calls.csv\" out=scratch.calls dbms=csv replace; run;\n"
           "proc import datafile=\"data/run_mkt.csv\" out=scratch.mkt dbms=csv replace; run;\n"
           "proc zozu;\n  setpath 'data/scratch' save;\n  environment new=desk 'data/scratch' autosave;\n"
           "  declare instvars=(notional strike maturity) num var rfvars=(spot rate sigma) num var;\n"
           "  method zcb kind=price; " + std::string(kZcb) + " endmethod;\n"
           "  method bs kind=price; " + kBs[0] + " " + kBs[1] + " " + kBs[2] + " endmethod;\n"
           "  instrument ZCB variables=(notional maturity Holding) methods=(price zcb);\n"
           "  instrument Call variables=(strike maturity Holding) methods=(price bs);\n"
           "  instdata zcbs file=zcb type=ZCB format=simple;\n  instdata calls file=calls type=Call format=simple;\n"
           "  sources book zcbs calls;\n  read book out=bookfile;\n"
           "  marketdata mkt file=mkt type=current;\n"
           "  scenario up rate = 0.01 abs;\n  scenario down rate = -0.01 abs;\n  scenario volup sigma = 0.25 rel;\n"
           "  project p1 portfolio=bookfile analysis=(up down volup) marketdata=mkt\n"
           "          rundate='15MAR2021'd out=res outpath='data/scratch' instvals;\nrun;\n";
}

const char kRunProgram[] =
    "options generic;\nproc zozu;\n  environment open=desk 'data/scratch' noautosave;\n  runproject p1;\nrun;\n";

// The instrument values the last run wrote, as text.
std::string instrument_values(const std::string& file) {
    const std::string program = "options generic;\nlibname res 'data/scratch/res';\n"
                                "data work.v; set res.instvals; format _numeric_ best16.; run;\n"
                                "proc export data=work.v outfile='" + file + "' dbms=csv replace; run;\n";
    if (qor::runtime::run_program_text(program, "bench_component").worst_code != 0) return {};
    return file_text(file);
}

struct Sides {
    std::vector<double> services, program;
};

}  // namespace

int main() {
    if (!std::getenv("QOR_MODULE_PATH")) ::setenv("QOR_MODULE_PATH", QOR_BIN_DIR, 1);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qor_bench_component_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data" / "scratch");
    for (const char* csv : {"run_zcb.csv", "run_calls.csv", "run_mkt.csv"})
        std::filesystem::copy_file(std::filesystem::path(QOR_SOURCE_DIR) / "tests/e2e/data" / csv, dir / "data" / csv);
    std::filesystem::current_path(dir);
    ::setenv("QORUSER", (dir / "qoruser").c_str(), 1);
    qor_print_set_log_file((dir / "log").c_str());
    qor_print_set_print_file((dir / "print").c_str());
    qor::runtime::library_directory("WORK");
    if (qor::runtime::run_program_text(desk_program(), "bench_component").worst_code != 0) {
        std::printf("bench_component: the desk could not be built (log in %s)\n", dir.c_str());
        return 1;
    }
    Services services;
    if (!services.load()) {
        std::printf("bench_component: the component module cannot be loaded\n");
        return 1;
    }
    const Definitions definitions;
    Sides define, run;
    std::string values_services, values_program;
    for (int round = 0; round < kRounds; ++round) {
        const std::string own = "data/r" + std::to_string(round);
        std::filesystem::create_directories(own);
        // Definitions: the services, then the program, each into a new environment of its own.
        // Each starts as a new client does, with nothing open (the program's step starts so): a
        // context still holding the desk of the last round would save it first.
        if (!services.restart()) {
            std::printf("bench_component: a service context cannot be made\n");
            return 1;
        }
        auto t0 = std::chrono::steady_clock::now();
        define_through_services(services, definitions, own + "/bysvc");
        define.services.push_back(bench::seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        const bool defined = qor::runtime::run_program_text(definitions_program("byqor", own), "bench_component").worst_code == 0;
        define.program.push_back(bench::seconds_since(t0));
        // The run: the program, then the services (the order alternates the caches' favour).
        t0 = std::chrono::steady_clock::now();
        const bool ran = qor::runtime::run_program_text(kRunProgram, "bench_component").worst_code == 0;
        run.program.push_back(bench::seconds_since(t0));
        if (round == 0) values_program = instrument_values("by_program.csv");
        t0 = std::chrono::steady_clock::now();
        services("OpenEnvironment", {"data/scratch/desk"});
        services("RunProject", {"<L xmlns:xsi='x'><S n='PROJECT'>p1</S></L>", "<L/>"});
        services("GetOutputDetail", {"res"});
        run.services.push_back(bench::seconds_since(t0));
        if (round == 0) values_services = instrument_values("by_services.csv");
        if (!defined || !ran || services.failed) {
            std::printf("bench_component: a side failed in round %d (log in %s)\n", round + 1, dir.c_str());
            return 1;
        }
    }
    // Cross-checks: the two environments hold the same definitions; the two runs wrote the same
    // instrument values.
    std::string lists[2];
    const std::string locations[2] = {"data/r0/bysvc", "data/r0/byqor"};
    for (int k = 0; k < 2; ++k) {
        services("OpenEnvironment", {locations[k]});
        for (const char* list : {"GetVariablesList", "GetGenTransformList", "GetTransactionTypesList"}) {
            if (std::string_view(list) == "GetVariablesList") services(list, {"A", "A", "A"});
            else services(list, {});
            lists[k] += services.reply;
        }
        lists[k] += services("GetTransactionType", {"Call"});
    }
    const bool same_definitions = lists[0] == lists[1] && lists[0].find("x194") != std::string::npos;
    const bool same_values = !values_services.empty() && values_services == values_program;
    const std::string machine = bench::machine_line();
    services.term(services.context);
    std::filesystem::current_path(dir.parent_path());

    const double define_ratio = bench::median(define.services) / bench::median(define.program);
    const double run_ratio = bench::median(run.services) / bench::median(run.program);
    std::printf("Component services against a qor program, same work, same process (median of %d interleaved "
                "rounds)\n", kRounds);
    std::printf("  definitions (200 variables, 2 methods, 2 types, saved): services %8.4f s, program %8.4f s, "
                "ratio %5.2f (target at most %.1f)\n",
                bench::median(define.services), bench::median(define.program), define_ratio, kRatioTarget);
    std::printf("  project run and its output                          : services %8.4f s, program %8.4f s, "
                "ratio %5.2f (target at most %.1f)\n",
                bench::median(run.services), bench::median(run.program), run_ratio, kRatioTarget);
    std::printf("  same definitions in both environments: %s; same instrument values: %s\n",
                same_definitions ? "yes" : "NO", same_values ? "yes" : "NO");
    std::printf("  %s\n", machine.c_str());
    if (!same_definitions || !same_values) {
        std::ofstream(dir / "lists_by_services.txt") << lists[0];
        std::ofstream(dir / "lists_by_program.txt") << lists[1];
        std::printf("bench_component: the cross-check failed (left in %s)\n", dir.c_str());
        return 1;
    }
    std::filesystem::remove_all(dir);
    return 0;
}
