// Timing readings for the benchmark (bench/), off unless asked for.
//
// VESTRAL_DEVRUNTIME_TIMING names a file that gets QueryPerformanceCounter
// readings, one per line, written only after the measured moment has passed:
//   frequency <counts per second>
//   navigate <counter> <own counts so far>
//   loop <counter> <own counts so far>
//   fullscreen <1|0> <counts from the event to the last put_Bounds> <own counts in between> <put_Bounds calls>
//   recovery <counts from the browser's exit to the next Navigate> <own counts in between>
// "Own counts" is time this stand-in spent on its own work (call log, view
// window, painting), which the real runtime does elsewhere; the benchmark
// subtracts it. "loop" is when a message posted at the first MoveFocus after
// Navigate is dispatched, which needs the app's message loop to be running.
// Unlike the call log, the variable is read once per process.
#pragma once

#include <windows.h>

bool timingRequested();

// Counts its lifetime as the stand-in's own work; nested scopes count once.
struct OwnWork {
    OwnWork();
    ~OwnWork();
};
// Inside own work, the app's code that the stand-in calls (event handlers).
class AppWork {
public:
    AppWork();
    ~AppWork();

private:
    int savedDepth_;
};

void timingNavigate();
void timingBrowserExited();
void timingFocus(HWND view);
void timingLoopReached();
void timingFullScreenRaised(bool on);
void timingBounds();
void timingFullScreenHandled();
