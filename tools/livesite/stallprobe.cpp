// ambrix-stallprobe: how long a program's window keeps the operator waiting, seen from outside.
//
//   ambrix-stallprobe --pid PID [--interval MS] [--samples FILE]
//
// It finds the top-level window of process PID that takes the window manager's ping
// (_NET_WM_PING in its WM_PROTOCOLS) and sends it a ping every 20 ms, as a window manager does to
// tell a hung window. A toolkit answers a ping from its GUI thread's event loop, so the time to
// the answer is how long that thread could not take input. The answers go to the root window;
// the probe listens there for its structure events, which every client may select, so it needs
// no window manager (under Xvfb there is none) and disturbs none. Every second it samples the
// process's resident size and the processor time of its GUI thread (the process's first thread)
// and of its render thread ("QSGRenderThread"). --samples appends each sample to FILE as a line
// "sample <Unix time, s> rss <MiB> gui <s> render <s>" (the threads' processor time so far), to
// follow a size or a load through a step second by second. With --samples it also tells, for each
// answer over 100 ms, who held the processors meanwhile (those the probe may run on: pinned with
// taskset beside the program, the same ones), as a line
// "stall <Unix time of the ping, s> <ms> processors <n> busy <ms> of <ms> threads <name>=<ms> ...
//  others <ms>": the processors' busy time from the ping to its answer, each of the program's
// threads that ran meanwhile with its time on a processor (threads of one name summed, the most
// first) and the rest of the busy time, which other processes took (the X server, a fleet
// master). The window reaches back to the last snapshot before the ping, at most 50 ms before it.
//
// Commands, one a line, on standard input:
//   settle QUIET MAX   waits until every ping of the last QUIET ms was answered within 100 ms,
//                      at most MAX ms; answers "settled <ms>" or "unsettled <ms>"
//   report NAME        prints what was seen since the last report as one line and begins anew:
//                      "step NAME longest <ms> over100 <n> answers <n> unanswered <n>
//                       rss <MiB at the start> <MiB at the end> peak <MiB> gui <s> render <s>
//                       seconds <s>"; a ping still unanswered counts with its age so far
//   shot FILE          saves the screen as a PNG
//   pixel X Y          answers "pixel R G B", the screen's colour there
//   quit
// tools/livesite/livetable.sh drives it beside the fleet master ambrix-livesite.

#include <QImage>
#include <QString>

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <deque>
#include <map>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t, Clock::time_point now = Clock::now())
{
    return std::chrono::duration<double, std::milli>(now - t).count();
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

std::vector<uint32_t> cardinals(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<uint32_t> values;
    xcb_get_property_reply_t *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 64), nullptr);
    if (r && r->format == 32) {
        const uint32_t *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
        values.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return values;
}

// Clock ticks of user and system time of one thread of the process.
long threadTicks(int pid, int tid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold blanks; the fields count from after it.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15)
            stime = std::atol(field.c_str());
    }
    return utime + stime;
}

int renderThread(int pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    int found = -1;
    while (dirent *e = readdir(dir)) {
        std::ifstream comm(tasks + "/" + e->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "QSGRenderThread")
            found = std::atoi(e->d_name);
    }
    closedir(dir);
    return found;
}

double residentMiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6) / 1024.0;
    }
    return -1;
}

// Nanoseconds one thread of the process has spent on a processor, or -1 once it is gone.
long long threadRunNs(int pid, int tid)
{
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    long long ns = -1;
    return schedstat >> ns ? ns : -1;
}

// Busy and total clock ticks of the processors in the set, from /proc/stat.
std::pair<long long, long long> processorTicks(const cpu_set_t &processors)
{
    std::ifstream stat("/proc/stat");
    std::string line;
    long long busy = 0, total = 0;
    while (std::getline(stat, line)) {
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || !isdigit(static_cast<unsigned char>(line[3])))
            continue;
        std::istringstream fields(line.substr(3));
        int number = -1;
        fields >> number;
        if (number < 0 || number >= CPU_SETSIZE || !CPU_ISSET(number, &processors))
            continue;
        // user nice system idle iowait irq softirq steal: idle and iowait are not busy.
        long long value = 0;
        for (int i = 0; i < 8 && fields >> value; ++i) {
            total += value;
            if (i != 3 && i != 4)
                busy += value;
        }
    }
    return {busy, total};
}

// Where the processors' time went at one moment: the program's threads and the processors' ticks.
struct Snapshot
{
    Clock::time_point at;
    std::map<int, long long> threadNs;
    long long busyTicks = 0, totalTicks = 0;
};

struct Step
{
    Clock::time_point start = Clock::now();
    double longest = 0;
    int over = 0;
    int answers = 0;
    double rssStart = -1, rssEnd = -1, rssPeak = -1;
    long guiStart = -1, renderStart = -1;
};

class Probe
{
public:
    Probe(int pid, int intervalMs, FILE *samples) : pid(pid), interval(intervalMs), samples(samples) {}
    int run();

private:
    bool findWindow();
    void ping();
    void answered(uint32_t serial);
    void sample();
    Snapshot snapshot();
    void tellStall(Clock::time_point sent, Clock::time_point now, double ms);
    bool command(const std::string &line);
    void report(const std::string &name);
    void shot(const std::string &file);
    void pixel(int x, int y);

    const int pid;
    const int interval;
    FILE *const samples;
    xcb_connection_t *c = nullptr;
    xcb_screen_t *screen = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t protocols = 0, pingAtom = 0;
    uint32_t serial = 0;
    std::map<uint32_t, Clock::time_point> outstanding;
    Step step;
    int render = -1;
    // Kept only with --samples: the last ten seconds of snapshots, one every 50 ms.
    std::deque<Snapshot> snapshots;
    std::map<int, std::string> threadNames;
    cpu_set_t processors;
    // A settle in progress: since when, for how long quiet, at most until.
    bool settling = false;
    Clock::time_point settleStart, lastSlow;
    double settleQuiet = 0, settleMax = 0;
};

bool Probe::findWindow()
{
    const xcb_atom_t wmPid = atom(c, "_NET_WM_PID");
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    int bestArea = 0;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        const xcb_window_t w = children[i];
        const std::vector<uint32_t> owner = cardinals(c, w, wmPid, XCB_ATOM_CARDINAL);
        const std::vector<uint32_t> taken = cardinals(c, w, protocols, XCB_ATOM_ATOM);
        if (owner.empty() || int(owner[0]) != pid || std::find(taken.begin(), taken.end(), pingAtom) == taken.end())
            continue;
        xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE && g->width * g->height > bestArea) {
            bestArea = g->width * g->height;
            window = w;
        }
        free(a);
        free(g);
    }
    free(tree);
    return window != 0;
}

void Probe::ping()
{
    xcb_client_message_event_t event;
    memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = pingAtom;
    // The time field carries the probe's own count: the answer returns the message as it came.
    event.data.data32[1] = ++serial;
    event.data.data32[2] = window;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
    outstanding[serial] = Clock::now();
}

void Probe::answered(uint32_t number)
{
    const auto it = outstanding.find(number);
    if (it == outstanding.end())
        return;
    const Clock::time_point now = Clock::now();
    const double ms = msSince(it->second, now);
    if (ms > 100 && samples)
        tellStall(it->second, now, ms);
    outstanding.erase(it);
    step.longest = std::max(step.longest, ms);
    step.over += ms > 100;
    ++step.answers;
    if (ms > 100)
        lastSlow = Clock::now();
}

void Probe::sample()
{
    const double rss = residentMiB(pid);
    if (step.rssStart < 0)
        step.rssStart = rss;
    step.rssEnd = rss;
    step.rssPeak = std::max(step.rssPeak, rss);
    if (render < 0)
        render = renderThread(pid);
    if (step.guiStart < 0)
        step.guiStart = threadTicks(pid, pid);
    if (step.renderStart < 0 && render >= 0)
        step.renderStart = threadTicks(pid, render);
    if (samples) {
        const double tick = double(sysconf(_SC_CLK_TCK));
        const double unixTime =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        fprintf(samples, "sample %.1f rss %.1f gui %.2f render %.2f\n", unixTime, rss, threadTicks(pid, pid) / tick,
                render >= 0 ? threadTicks(pid, render) / tick : -1.0);
        fflush(samples);
    }
}

Snapshot Probe::snapshot()
{
    Snapshot s;
    s.at = Clock::now();
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *dir = opendir(tasks.c_str())) {
        while (dirent *e = readdir(dir)) {
            const int tid = std::atoi(e->d_name);
            if (tid <= 0)
                continue;
            const long long ns = threadRunNs(pid, tid);
            if (ns < 0)
                continue;
            s.threadNs[tid] = ns;
            if (!threadNames.count(tid)) {
                std::ifstream comm(tasks + "/" + e->d_name + "/comm");
                std::string name;
                std::getline(comm, name);
                threadNames[tid] = name.empty() ? std::to_string(tid) : name;
            }
        }
        closedir(dir);
    }
    std::tie(s.busyTicks, s.totalTicks) = processorTicks(processors);
    return s;
}

void Probe::tellStall(Clock::time_point sent, Clock::time_point now, double ms)
{
    // The last snapshot taken before the ping went out, or the oldest kept.
    const Snapshot *before = nullptr;
    for (const Snapshot &s : snapshots) {
        if (s.at <= sent || !before)
            before = &s;
        if (s.at > sent)
            break;
    }
    if (!before)
        return;
    const Snapshot after = snapshot();
    const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    std::map<std::string, double> byName;
    double threadsMs = 0;
    for (const auto &t : after.threadNs) {
        const auto was = before->threadNs.find(t.first);
        // A thread born meanwhile ran for all of its time within the window.
        const double ran = (t.second - (was != before->threadNs.end() ? was->second : 0)) / 1e6;
        if (ran > 0) {
            byName[threadNames[t.first]] += ran;
            threadsMs += ran;
        }
    }
    std::vector<std::pair<double, std::string>> ranked;
    for (const auto &n : byName)
        ranked.emplace_back(n.second, n.first);
    std::sort(ranked.rbegin(), ranked.rend());
    const double busy = (after.busyTicks - before->busyTicks) * tick;
    const double total = (after.totalTicks - before->totalTicks) * tick;
    const double unixSent = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
                            msSince(sent, now) / 1000;
    fprintf(samples, "stall %.3f %.0f processors %d busy %.0f of %.0f threads", unixSent, ms, CPU_COUNT(&processors), busy,
            total);
    for (const auto &r : ranked) {
        if (r.first >= 1)
            fprintf(samples, " %s=%.0f", r.second.c_str(), r.first);
    }
    // The ticks count in steps of 10 ms: a few ms either way are the clock's, not another's.
    fprintf(samples, " others %.0f\n", std::max(0.0, busy - threadsMs));
    fflush(samples);
}

void Probe::report(const std::string &name)
{
    const Clock::time_point now = Clock::now();
    // A ping still unanswered counts with its age so far, and not again when it is answered.
    for (const auto &p : outstanding) {
        const double ms = msSince(p.second, now);
        step.longest = std::max(step.longest, ms);
        step.over += ms > 100;
    }
    const int unanswered = int(outstanding.size());
    outstanding.clear();
    const double tick = double(sysconf(_SC_CLK_TCK));
    const long gui = threadTicks(pid, pid);
    if (render < 0)
        render = renderThread(pid);
    const long rendered = render >= 0 ? threadTicks(pid, render) : -1;
    step.rssEnd = residentMiB(pid);
    step.rssPeak = std::max(step.rssPeak, step.rssEnd);
    printf("step %s longest %.0f over100 %d answers %d unanswered %d rss %.0f %.0f peak %.0f gui %.2f render %.2f "
           "seconds %.1f\n",
           name.c_str(), step.longest, step.over, step.answers, unanswered, step.rssStart, step.rssEnd, step.rssPeak,
           step.guiStart >= 0 ? (gui - step.guiStart) / tick : -1.0,
           step.renderStart >= 0 && rendered >= 0 ? (rendered - step.renderStart) / tick : -1.0, msSince(step.start, now) / 1000);
    fflush(stdout);
    step = Step();
    sample();
}

void Probe::shot(const std::string &file)
{
    xcb_get_image_reply_t *r = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels, screen->height_in_pixels, ~0u),
        nullptr);
    bool saved = false;
    if (r && xcb_get_image_data_length(r) >= screen->width_in_pixels * screen->height_in_pixels * 4) {
        const QImage image(xcb_get_image_data(r), screen->width_in_pixels, screen->height_in_pixels,
                           screen->width_in_pixels * 4, QImage::Format_RGB32);
        saved = image.save(QString::fromStdString(file), "PNG");
    }
    free(r);
    printf(saved ? "shot %s\n" : "no shot %s\n", file.c_str());
    fflush(stdout);
}

void Probe::pixel(int x, int y)
{
    xcb_get_image_reply_t *r =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, x, y, 1, 1, ~0u), nullptr);
    if (r && xcb_get_image_data_length(r) >= 4) {
        const uint8_t *p = xcb_get_image_data(r);
        printf("pixel %d %d %d\n", p[2], p[1], p[0]);
    } else {
        printf("pixel none\n");
    }
    free(r);
    fflush(stdout);
}

bool Probe::command(const std::string &line)
{
    std::istringstream words(line);
    std::string verb, argument;
    words >> verb;
    if (verb == "quit")
        return false;
    if (verb == "settle" && words >> settleQuiet >> settleMax) {
        settling = true;
        settleStart = lastSlow = Clock::now();
    } else if (verb == "report" && words >> argument) {
        report(argument);
    } else if (verb == "pixel") {
        int x = -1, y = -1;
        words >> x >> y;
        pixel(x, y);
    } else if (verb == "shot" && words >> argument) {
        shot(argument);
    } else if (!verb.empty()) {
        printf("refused %s\n", line.c_str());
        fflush(stdout);
    }
    return true;
}

int Probe::run()
{
    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "ambrix-stallprobe: no X display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    screen = it.data;
    protocols = atom(c, "WM_PROTOCOLS");
    pingAtom = atom(c, "_NET_WM_PING");
    const Clock::time_point looking = Clock::now();
    while (!findWindow()) {
        if (msSince(looking) > 120000 || kill(pid, 0) != 0) {
            fprintf(stderr, "ambrix-stallprobe: process %d shows no window that takes a ping\n", pid);
            return 1;
        }
        usleep(100000);
    }
    // The answers are sent to the root for its structure events.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    printf("window 0x%x\n", window);
    fflush(stdout);

    sample();
    CPU_ZERO(&processors);
    if (sched_getaffinity(0, sizeof processors, &processors) != 0)
        CPU_ZERO(&processors);
    Clock::time_point nextPing = Clock::now(), nextSample = nextPing + std::chrono::seconds(1), nextSnapshot = nextPing;
    std::string input;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= nextPing) {
            ping();
            nextPing += std::chrono::milliseconds(interval);
            if (nextPing < now)
                nextPing = now + std::chrono::milliseconds(interval);
        }
        if (now >= nextSample) {
            sample();
            nextSample += std::chrono::seconds(1);
        }
        if (samples && now >= nextSnapshot) {
            snapshots.push_back(snapshot());
            while (snapshots.size() > 200)
                snapshots.pop_front();
            nextSnapshot = now + std::chrono::milliseconds(50);
        }
        if (settling) {
            for (const auto &p : outstanding) {
                if (msSince(p.second, now) > 100)
                    lastSlow = now;
            }
            const double quiet = msSince(std::max(lastSlow, settleStart), now);
            const double waited = msSince(settleStart, now);
            if (quiet >= settleQuiet || waited >= settleMax) {
                printf("%s %.0f\n", quiet >= settleQuiet ? "settled" : "unsettled", waited);
                fflush(stdout);
                settling = false;
            }
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int wait = std::max(0, int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::min({nextPing, nextSample, samples ? nextSnapshot : nextSample}) - Clock::now()).count()));
        poll(fds, 2, std::min(wait, 5));
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
                if (m->type == protocols && m->data.data32[0] == pingAtom)
                    answered(m->data.data32[1]);
            }
            free(e);
        }
        if (xcb_connection_has_error(c)) {
            fprintf(stderr, "ambrix-stallprobe: the X connection ended\n");
            return 1;
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[1024];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                return 0;
            input.append(buffer, size_t(n));
            size_t end;
            while ((end = input.find('\n')) != std::string::npos) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (!command(line))
                    return 0;
            }
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    int pid = 0, interval = 20;
    const char *samplesFile = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--pid"))
            pid = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--interval"))
            interval = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--samples"))
            samplesFile = argv[i + 1];
    }
    if (pid <= 0 || interval <= 0) {
        fprintf(stderr, "usage: ambrix-stallprobe --pid PID [--interval MS] [--samples FILE]\n");
        return 2;
    }
    FILE *samples = samplesFile ? fopen(samplesFile, "a") : nullptr;
    if (samplesFile && !samples) {
        fprintf(stderr, "ambrix-stallprobe: cannot append to %s\n", samplesFile);
        return 2;
    }
    const int result = Probe(pid, interval, samples).run();
    if (samples)
        fclose(samples);
    return result;
}
