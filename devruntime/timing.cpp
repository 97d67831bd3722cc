#include "devcontrol.h"
#include "timing.h"
#include "trace.h"

namespace {

// Everything runs on the view's thread, so plain statics do.
int requested = -1;  // unknown until first asked
std::wstring path;
int depth = 0;  // of OwnWork scopes
LONGLONG own = 0, ownSince = 0;

bool navigated = false;
bool loopPosted = false;
LONGLONG navigateAt = 0, navigateOwn = 0;

bool recoveryPending = false;
LONGLONG exitedAt = 0, exitedOwn = 0;

bool fullScreenPending = false;
bool fullScreenOn = false;
LONGLONG raisedAt = 0, raisedOwn = 0, boundsAt = 0, boundsOwn = 0;
int boundsCalls = 0;

LONGLONG now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

void writeLine(const std::string& line)
{
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Own counts up to this moment, the open scope's included: a mark taken
// inside own work must not count that work's earlier part as later.
LONGLONG ownUntil(LONGLONG at)
{
    return depth > 0 ? own + (at - ownSince) : own;
}

}  // namespace

bool timingRequested()
{
    if (requested < 0) {
        requested = readEnvironment(L"VESTRAL_DEVRUNTIME_TIMING", &path) && !path.empty();
        if (requested) {
            LARGE_INTEGER frequency;
            QueryPerformanceFrequency(&frequency);
            writeLine(format("frequency %lld", static_cast<long long>(frequency.QuadPart)));
        }
    }
    return requested;
}

OwnWork::OwnWork()
{
    if (timingRequested() && depth++ == 0) ownSince = now();
}

OwnWork::~OwnWork()
{
    if (requested > 0 && --depth == 0) own += now() - ownSince;
}

AppWork::AppWork() : savedDepth_(depth)
{
    if (depth > 0) own += now() - ownSince;
    depth = 0;
}

AppWork::~AppWork()
{
    depth = savedDepth_;
    if (depth > 0) ownSince = now();
}

void timingBrowserExited()
{
    if (!timingRequested()) return;
    recoveryPending = true;
    exitedAt = now();
    exitedOwn = ownUntil(exitedAt);
}

void timingNavigate()
{
    if (!timingRequested()) return;
    if (recoveryPending) {
        recoveryPending = false;
        LONGLONG at = now();
        writeLine(format("recovery %lld %lld", at - exitedAt, ownUntil(at) - exitedOwn));
        return;
    }
    if (navigated) return;
    navigated = true;
    navigateAt = now();
    navigateOwn = own;
}

void timingFocus(HWND view)
{
    if (!navigated || loopPosted || !view) return;
    loopPosted = PostMessageW(view, devTimingLoopMessage, 0, 0) != 0;
    if (!loopPosted) writeLine(format("loop-not-posted %lu", GetLastError()));
}

void timingLoopReached()
{
    if (!loopPosted) return;
    LONGLONG at = now();
    writeLine(format("navigate %lld %lld", navigateAt, navigateOwn));
    writeLine(format("loop %lld %lld", at, own));
}

void timingFullScreenRaised(bool on)
{
    if (!timingRequested()) return;
    fullScreenPending = true;
    fullScreenOn = on;
    boundsCalls = 0;
    raisedOwn = own;
    raisedAt = now();
}

void timingBounds()
{
    if (!fullScreenPending) return;
    boundsAt = now();
    boundsOwn = own;
    ++boundsCalls;
}

void timingFullScreenHandled()
{
    if (!fullScreenPending) return;
    fullScreenPending = false;
    writeLine(format("fullscreen %d %lld %lld %d", fullScreenOn ? 1 : 0, boundsCalls ? boundsAt - raisedAt : 0,
                     boundsCalls ? boundsOwn - raisedOwn : 0, boundsCalls));
}
