// The real program as a process: its start-up time to the first frame of the main window, and the
// peak memory (maximum resident set) of a run. Lines starting with "@bench" are for bench/run.
//
// bench_program startup PROGRAM [RUNS]
//     starts PROGRAM RUNS times (5 unless given; one more run first warms the file cache) on the
//     offscreen platform in an empty folder and stops it when its main window first reaches the
//     screen; prints the median and slowest time and the largest peak memory up to that moment.
// bench_program rss LABEL COMMAND [ARGUMENTS...]
//     runs the command (its output to stderr) and prints its wall time and peak memory; exits with
//     its status.
//
// The window's first frame is seen without a hook in the program: Qt's widget painting log reports
// the flush of every top-level window, and the program's window is the TfrmMain.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int StartupTimeoutSeconds = 20;

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start)
{
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// VmHWM of a running process in KiB, 0 when it cannot be read.
long PeakResidentKib(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib;
}

// The start-up folder and what the program left in it (its settings file, its traffic log).
void RemoveFolder(const std::string& folder)
{
    const std::string command = "rm -rf '" + folder + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", folder.c_str());
}

bool IsFirstFrame(const std::string& line)
{
    return line.rfind("qt.widgets.painting|Flushing", 0) == 0 && line.find("TfrmMain") != std::string::npos;
}

struct TStartup
{
    bool Shown = false;
    double Seconds = 0;
    long PeakKib = 0;
};

TStartup StartOnce(const char* program, const std::string& folder)
{
    TStartup result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return result;
    const TClock::time_point start = TClock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_LOGGING_RULES", "qt.widgets.painting.info=true", 1);
        setenv("QT_MESSAGE_PATTERN", "%{category}|%{message}", 1);
        dup2(pipeFds[1], STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    alarm(StartupTimeoutSeconds); // a program that never shows its window ends the read below
    FILE* in = fdopen(pipeFds[0], "r");
    std::string line;
    int c = 0;
    while ((c = std::fgetc(in)) != EOF) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        if (IsFirstFrame(line)) {
            result.Seconds = SecondsSince(start);
            result.PeakKib = PeakResidentKib(pid);
            result.Shown = true;
            break;
        }
        line.clear();
    }
    alarm(0);
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::fclose(in);
    if (result.Shown && result.PeakKib == 0)
        result.PeakKib = usage.ru_maxrss;
    return result;
}

int Startup(const char* program, int runs)
{
    char folderTemplate[] = "/tmp/qxr5148-startup-XXXXXX";
    if (!mkdtemp(folderTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    // The time-out's alarm interrupts the blocking read instead of ending this program.
    struct sigaction action
    {
    };
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);

    std::vector<double> times;
    long peak = 0;
    for (int run = 0; run <= runs; ++run) {
        const TStartup s = StartOnce(program, folder);
        if (!s.Shown) {
            std::fprintf(stderr, "%s: ended or timed out (%d s) before showing its window\n", program,
                         StartupTimeoutSeconds);
            RemoveFolder(folder);
            return 1;
        }
        if (run == 0)
            continue;
        times.push_back(s.Seconds);
        peak = std::max(peak, s.PeakKib);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double slowest = times.back();
    std::printf("start-up to the shown main window: median %.0f ms, slowest %.0f ms of %d runs; peak memory "
                "%.1f MiB\n",
                median * 1000, slowest * 1000, runs, peak / 1024.0);
    std::printf("@bench startup.median_ms %.0f\n@bench startup.max_ms %.0f\n@bench startup.maxrss_kb %ld\n",
                median * 1000, slowest * 1000, peak);
    RemoveFolder(folder);
    return 0;
}

int Rss(const char* label, char** command)
{
    const TClock::time_point start = TClock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    if (pid == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO); // the command's output stays apart from the figures
        execvp(command[0], command);
        std::fprintf(stderr, "%s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        return 1;
    }
    const double seconds = SecondsSince(start);
    std::printf("%s: %.2f s, peak memory %.1f MiB\n", label, seconds, usage.ru_maxrss / 1024.0);
    std::printf("@bench %s.wall %.2f\n@bench %s.maxrss_kb %ld\n", label, seconds, label, usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "startup" && argc >= 3) {
        // The program starts in a folder of its own, so its path must not be relative.
        char* program = realpath(argv[2], nullptr);
        if (!program) {
            std::fprintf(stderr, "%s: %s\n", argv[2], std::strerror(errno));
            return 1;
        }
        const int status = Startup(program, argc > 3 ? std::max(1, std::atoi(argv[3])) : 5);
        std::free(program);
        return status;
    }
    if (mode == "rss" && argc >= 4)
        return Rss(argv[2], argv + 3);
    std::fprintf(stderr,
                 "usage: %s startup PROGRAM [RUNS]\n"
                 "       %s rss LABEL COMMAND [ARGUMENTS...]\n",
                 argv[0], argv[0]);
    return 2;
}
