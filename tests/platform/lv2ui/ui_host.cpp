// A test host for LV2 editors on lilv, as a Linux host loads them: it instantiates the plug-in,
// finds its X11 UI in the bundle's Turtle, loads the UI binary and opens the UI on a parent
// window of its own, with instance-access, ui:parent, ui:idleInterface, ui:resize, ui:touch,
// urid:map and log:log.
// Usage: km_lv2ui_host <plug-in URI> --screenshot <file.png> [--click X Y | --drag X1 Y1 X2 Y2]
//        km_lv2ui_host <plug-in URI> --cycles N [--playing]
//            (open and close N times while it runs; with --playing its transport rolls)
//        km_lv2ui_host <plug-in URI> --no-instance-access
//        km_lv2ui_host <plug-in URI> --serve <stop file> [--playing] [--target X Y]
//            (keeps the editor open, idling, until the stop file exists; with --target a drop
//            target window of the host's own at (X, Y) of the screen, served by the same loop
//            between the editor's idle calls, as a host's own window is)
// Prints "ui <URI>", "write <port symbol> <value>" for every port write of the UI and "touch
// <port symbol> on|off" for every ui:touch call, "log <text>" for what the UI logs, in the order
// they came, "refused" when the UI would not open, "cycles N" when done, "window <parent>
// <editor>" once a served editor is open and "served" when it closed; "size W H" at once whenever
// the editor asks for a size (ui:resize); "host window W H" once the editor has had its idle after
// the host's window took that size. With a target, "dropped <uri>" for each file dropped on
// it, and "turn gap <ms> ms until <s>, <w> ms waiting for a CPU" whenever the loop went 50 ms or
// more without a turn (<s>: the steady clock's seconds at its end; <w>: how long of it the loop's
// thread was ready to run but a loaded machine ran others). LV2_PATH names the bundles.
#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/log/log.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/png_file.h"
#include "support/xdnd_peers.h"

// Xlib last: its macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

struct UridMap {
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto* self = static_cast<UridMap*>(handle);
        std::lock_guard lock(self->mutex);
        const auto found = self->ids.find(uri);
        if (found != self->ids.end()) return found->second;
        const LV2_URID id = LV2_URID(self->ids.size() + 1);
        self->ids.emplace(uri, id);
        return id;
    }
};

struct Host {
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    UridMap urids;
    LV2_URID_Map map{&urids, &UridMap::map};
    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    std::vector<std::vector<std::uint8_t>> atoms;  // per atom port, 16 KiB
    std::vector<bool> atomIsOutput;
    std::atomic<bool> running{false};
    std::thread audioThread;
    std::mutex writesMutex;
    std::vector<std::string> writes;  // port writes and touches, as printed

    void record(std::uint32_t port, const char* what) {
        const LilvPort* p = lilv_plugin_get_port_by_index(plugin, port);
        const std::string symbol = p ? lilv_node_as_string(lilv_port_get_symbol(plugin, p)) : "?";
        std::string line = what;
        line.replace(line.find('%'), 1, symbol);
        std::lock_guard lock(writesMutex);
        writes.push_back(line);
    }
};

void resetAtoms(Host& host) {
    const LV2_URID sequence = UridMap::map(&host.urids, LV2_ATOM__Sequence);
    const LV2_URID chunk = UridMap::map(&host.urids, LV2_ATOM__Chunk);
    for (std::size_t i = 0; i < host.atoms.size(); ++i) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(host.atoms[i].data());
        if (host.atoms[i].empty()) continue;
        if (host.atomIsOutput[i]) {
            seq->atom.type = chunk;
            seq->atom.size = std::uint32_t(host.atoms[i].size() - sizeof(LV2_Atom));
        } else {
            seq->atom.type = sequence;
            seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
            seq->body.unit = 0;
            seq->body.pad = 0;
        }
    }
}

// Into every atom input, as a host's Play button does: the transport rolls at 120 BPM from the
// first beat.
void sendPlaying(Host& host) {
    for (std::size_t i = 0; i < host.atoms.size(); ++i) {
        if (host.atoms[i].empty() || host.atomIsOutput[i]) continue;
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &host.map);
        lv2_atom_forge_set_buffer(&forge, host.atoms[i].data(), host.atoms[i].size());
        LV2_Atom_Forge_Frame sequence;
        LV2_Atom_Forge_Frame position;
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &position, 0, UridMap::map(&host.urids, LV2_TIME__Position));
        lv2_atom_forge_key(&forge, UridMap::map(&host.urids, LV2_TIME__speed));
        lv2_atom_forge_float(&forge, 1.0f);
        lv2_atom_forge_key(&forge, UridMap::map(&host.urids, LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float(&forge, 120.0f);
        lv2_atom_forge_key(&forge, UridMap::map(&host.urids, LV2_TIME__beat));
        lv2_atom_forge_double(&forge, 0.0);
        lv2_atom_forge_pop(&forge, &position);
        lv2_atom_forge_pop(&forge, &sequence);
    }
}

bool startPlugin(Host& host, const char* uri, bool playing) {
    host.world = lilv_world_new();
    lilv_world_load_all(host.world);
    LilvNode* uriNode = lilv_new_uri(host.world, uri);
    host.plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(host.world), uriNode);
    lilv_node_free(uriNode);
    if (!host.plugin) return false;
    const LV2_Feature mapFeature{LV2_URID__map, &host.map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    host.instance = lilv_plugin_instantiate(host.plugin, 48000.0, features);
    if (!host.instance) return false;
    const std::uint32_t ports = lilv_plugin_get_num_ports(host.plugin);
    host.audio.resize(ports);
    host.controls.assign(ports, 0.0f);
    host.atoms.resize(ports);
    host.atomIsOutput.assign(ports, false);
    LilvNode* audioClass = lilv_new_uri(host.world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(host.world, LV2_CORE__ControlPort);
    LilvNode* outputClass = lilv_new_uri(host.world, LV2_CORE__OutputPort);
    for (std::uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(host.plugin, i);
        if (lilv_port_is_a(host.plugin, port, audioClass)) {
            host.audio[i].assign(4096, 0.0f);
            lilv_instance_connect_port(host.instance, i, host.audio[i].data());
        } else if (lilv_port_is_a(host.plugin, port, controlClass)) {
            LilvNode* def = nullptr;
            lilv_port_get_range(host.plugin, port, &def, nullptr, nullptr);
            host.controls[i] = def ? lilv_node_as_float(def) : 0.0f;
            lilv_node_free(def);
            lilv_instance_connect_port(host.instance, i, &host.controls[i]);
        } else {
            host.atoms[i].assign(16384, 0);
            host.atomIsOutput[i] = lilv_port_is_a(host.plugin, port, outputClass);
            lilv_instance_connect_port(host.instance, i, host.atoms[i].data());
        }
    }
    lilv_node_free(audioClass);
    lilv_node_free(controlClass);
    lilv_node_free(outputClass);
    lilv_instance_activate(host.instance);
    host.running = true;
    // The plug-in ticks as in a host: blocks of 256 frames at about the real rate.
    host.audioThread = std::thread([&host, playing] {
        for (bool first = true; host.running; first = false) {
            resetAtoms(host);
            if (first && playing) sendPlaying(host);
            lilv_instance_run(host.instance, 256);
            std::this_thread::sleep_for(std::chrono::microseconds(5000));
        }
    });
    return true;
}

void stopPlugin(Host& host) {
    host.running = false;
    if (host.audioThread.joinable()) host.audioThread.join();
    if (host.instance) {
        lilv_instance_deactivate(host.instance);
        lilv_instance_free(host.instance);
    }
    lilv_world_free(host.world);
}

struct UiBinary {
    const LV2UI_Descriptor* descriptor = nullptr;
    std::string bundle;
};

bool findUi(Host& host, UiBinary& out) {
    LilvUIs* uis = lilv_plugin_get_uis(host.plugin);
    LilvNode* x11 = lilv_new_uri(host.world, LV2_UI__X11UI);
    bool found = false;
    LILV_FOREACH(uis, i, uis) {
        const LilvUI* ui = lilv_uis_get(uis, i);
        if (!lilv_ui_is_a(ui, x11)) continue;
        char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
        void* module = dlopen(binary, RTLD_NOW);
        const auto entry = module ? reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor")) : nullptr;
        const std::string uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
        for (std::uint32_t k = 0; entry && entry(k); ++k)
            if (uri == entry(k)->URI) out.descriptor = entry(k);
        out.bundle = bundle ? bundle : "";
        std::printf("ui %s\n", uri.c_str());
        lilv_free(binary);
        lilv_free(bundle);
        found = out.descriptor != nullptr;
        break;
    }
    lilv_node_free(x11);
    lilv_uis_free(uis);
    return found;
}

void writeFunction(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                   const void* buffer) {
    auto* host = static_cast<Host*>(controller);
    if (protocol != 0 || size != sizeof(float)) return;
    char text[64];
    std::snprintf(text, sizeof text, "write %% %.3f", double(*static_cast<const float*>(buffer)));
    host->record(port, text);
}
int logVPrintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args) {
    auto* host = static_cast<Host*>(handle);
    char text[512];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    std::string line = std::string("log ") + text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::lock_guard lock(host->writesMutex);
    host->writes.push_back(line);
    return n;
}
int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = logVPrintf(handle, type, format, args);
    va_end(args);
    return n;
}
void touchFunction(LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed) {
    static_cast<Host*>(handle)->record(port, grabbed ? "touch % on" : "touch % off");
}

// Printed at once: a test that sizes the windows from outside waits for the editor's answer.
int resizeParent(LV2UI_Feature_Handle, int width, int height) {
    std::printf("size %d %d\n", width, height);
    std::fflush(stdout);
    return 0;
}

struct OpenUi {
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
};

OpenUi openUi(Host& host, const UiBinary& ui, Window parent, bool instanceAccess) {
    static LV2UI_Resize resize{nullptr, resizeParent};
    static LV2UI_Touch touch{nullptr, touchFunction};
    touch.handle = &host;
    static LV2_Log_Log log{nullptr, logPrintf, logVPrintf};
    log.handle = &host;
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature accessFeature{LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(host.instance)};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    const LV2_Feature mapFeature{LV2_URID__map, &host.map};
    const LV2_Feature touchFeature{LV2_UI__touch, &touch};
    const LV2_Feature logFeature{LV2_LOG__log, &log};
    std::vector<const LV2_Feature*> features = {&parentFeature, &idleFeature, &resizeFeature, &mapFeature,
                                                &touchFeature, &logFeature};
    if (instanceAccess) features.push_back(&accessFeature);
    features.push_back(nullptr);
    OpenUi open;
    LV2UI_Widget widget = nullptr;
    open.handle = ui.descriptor->instantiate(ui.descriptor, lilv_node_as_uri(lilv_plugin_get_uri(host.plugin)),
                                             ui.bundle.c_str(), writeFunction, &host, &widget, features.data());
    if (open.handle && ui.descriptor->extension_data)
        open.idle = static_cast<const LV2UI_Idle_Interface*>(ui.descriptor->extension_data(LV2_UI__idleInterface));
    return open;
}

void idleFor(const OpenUi& ui, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        if (ui.idle) ui.idle->idle(ui.handle);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

// How long the calling thread has waited, ready to run, for a CPU since it began, in ms (the
// kernel's scheduler statistics); 0 where the kernel does not keep them.
long long cpuWaitMs() {
    unsigned long long running = 0, waiting = 0;
    FILE* stats = std::fopen("/proc/thread-self/schedstat", "r");
    if (stats == nullptr) return 0;
    const int read = std::fscanf(stats, "%llu %llu", &running, &waiting);
    std::fclose(stats);
    return read == 2 ? static_cast<long long>(waiting / 1000000) : 0;
}

bool runXdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool screenshot(Display* d, Window w, const char* path) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    XImage* image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return false;
    std::vector<std::uint8_t> bgra(std::size_t(a.width) * std::size_t(a.height) * 4);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            std::uint8_t* o = &bgra[(std::size_t(y) * std::size_t(a.width) + std::size_t(x)) * 4];
            o[0] = std::uint8_t(p), o[1] = std::uint8_t(p >> 8), o[2] = std::uint8_t(p >> 16), o[3] = 255;
        }
    XDestroyImage(image);
    std::string error;
    const bool ok = platform::writePng(path, a.width, a.height, bgra.data(), &error);
    if (!ok) std::fprintf(stderr, "km_lv2ui_host: %s\n", error.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: km_lv2ui_host <URI> --screenshot <png> [--click X Y | --drag X1 Y1 X2 Y2] | --cycles N [--playing]"
                     " | --no-instance-access | --serve <stop file> [--playing] [--target X Y]\n");
        return 2;
    }
    const std::string mode = argv[2];
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "km_lv2ui_host: no X display\n");
        return 1;
    }
    Host host;
    UiBinary ui;
    bool playing = false;
    for (int i = 3; i < argc; ++i) playing = playing || std::string(argv[i]) == "--playing";
    if (!startPlugin(host, argv[1], playing) || !findUi(host, ui)) {
        std::fprintf(stderr, "km_lv2ui_host: no plug-in or no X11 UI for %s\n", argv[1]);
        return 1;
    }
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1280, 760, 0, 0, 0x202020);
    XMapWindow(display, parent);
    XSync(display, False);
    int result = 0;
    if (mode == "--no-instance-access") {
        const OpenUi open = openUi(host, ui, parent, false);
        std::printf(open.handle ? "opened\n" : "refused\n");
        if (open.handle) ui.descriptor->cleanup(open.handle), result = 1;
    } else if (mode == "--cycles" && argc > 3) {
        const int cycles = std::atoi(argv[3]);
        for (int i = 0; i < cycles && result == 0; ++i) {
            const OpenUi open = openUi(host, ui, parent, true);
            if (!open.handle) {
                result = 1;
                break;
            }
            if (open.idle) open.idle->idle(open.handle);  // events only: the window is not shown yet
            ui.descriptor->cleanup(open.handle);
        }
        std::printf("cycles %d\n", cycles);
    } else if (mode == "--screenshot" && argc > 3) {
        const OpenUi open = openUi(host, ui, parent, true);
        if (!open.handle) {
            std::printf("refused\n");
            result = 1;
        } else {
            idleFor(open, 150);
            if (argc > 6 && std::string(argv[4]) == "--click") {
                runXdotool({"mousemove", "--window", std::to_string(parent), argv[5], argv[6], "click", "1"});
                idleFor(open, 150);
            } else if (argc > 8 && std::string(argv[4]) == "--drag") {
                // Pressed, moved in three steps and released, the editor idling in between.
                const int x1 = std::atoi(argv[5]), y1 = std::atoi(argv[6]), x2 = std::atoi(argv[7]), y2 = std::atoi(argv[8]);
                runXdotool({"mousemove", "--window", std::to_string(parent), argv[5], argv[6], "mousedown", "1"});
                idleFor(open, 100);
                for (int step = 1; step <= 3; ++step) {
                    runXdotool({"mousemove", "--window", std::to_string(parent), std::to_string(x1 + (x2 - x1) * step / 3),
                                std::to_string(y1 + (y2 - y1) * step / 3)});
                    idleFor(open, 100);
                }
                runXdotool({"mouseup", "1"});
                idleFor(open, 150);
            }
            if (!screenshot(display, parent, argv[3])) result = 1;
            ui.descriptor->cleanup(open.handle);
        }
    } else if (mode == "--serve" && argc > 3) {
        std::unique_ptr<kmtest::XdndDropTarget> target;
        for (int i = 4; i + 2 < argc; ++i)
            if (std::string(argv[i]) == "--target")
                target = std::make_unique<kmtest::XdndDropTarget>(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), false,
                                                                  kmtest::XdndDropTarget::Served::ByCaller);
        XSelectInput(display, parent, StructureNotifyMask);
        const OpenUi open = openUi(host, ui, parent, true);
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, parent, &root, &up, &children, &count);
        std::printf("window %lu %lu\n", parent, count > 0 ? children[count - 1] : 0UL);
        std::fflush(stdout);
        if (children) XFree(children);
        if (!open.handle) result = 1;
        using Clock = std::chrono::steady_clock;
        const auto until = Clock::now() + std::chrono::minutes(5);
        std::string dropped;
        Clock::time_point lastTurn = Clock::now();
        long long waitedAtLastTurn = cpuWaitMs();
        while (open.handle && access(argv[3], F_OK) != 0 && Clock::now() < until) {
            // The sizes the host's window took: the editor's next idle follows them.
            std::vector<std::pair<int, int>> sized;
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == ConfigureNotify && e.xconfigure.window == parent)
                    sized.emplace_back(e.xconfigure.width, e.xconfigure.height);
            }
            if (open.idle) open.idle->idle(open.handle);
            for (const auto& [width, height] : sized) std::printf("host window %d %d\n", width, height);
            if (!sized.empty()) std::fflush(stdout);
            if (target) {
                // The host's own window, served between the editor's idle calls.
                target->serve();
                if (target->received() != dropped) {
                    dropped = target->received();
                    std::printf("dropped %s\n", dropped.substr(0, dropped.find('\r')).c_str());
                }
                const Clock::time_point now = Clock::now();
                const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTurn).count();
                const long long waited = cpuWaitMs();
                if (gap >= 50)
                    std::printf("turn gap %lld ms until %.3f, %lld ms waiting for a CPU\n", static_cast<long long>(gap),
                                std::chrono::duration<double>(now.time_since_epoch()).count(), waited - waitedAtLastTurn);
                lastTurn = now, waitedAtLastTurn = waited;
                std::fflush(stdout);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (open.handle) ui.descriptor->cleanup(open.handle), std::printf("served\n");
    } else {
        std::fprintf(stderr, "km_lv2ui_host: unknown mode %s\n", mode.c_str());
        result = 2;
    }
    {
        std::lock_guard lock(host.writesMutex);
        for (const std::string& line : host.writes) std::printf("%s\n", line.c_str());
    }
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    stopPlugin(host);
    return result;
}
