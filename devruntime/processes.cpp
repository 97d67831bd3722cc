// The view's processes and their failures. A view is served by the browser
// that runs when it is made (one at a time, see CoreView in runtime.h); once
// that browser exits every call on the view fails, and the app hears of it
// as ProcessFailed and as the environment's BrowserProcessExited. The page's
// own process exiting only leaves the page showing it until Reload.
#include "runtime.h"
#include "timing.h"
#include "trace.h"

namespace {

// The browser process running now; views remember the one they started with.
unsigned runningBrowser = 0;
// A view was made in it: until it exits, this copy's files are in use.
bool browserStarted = false;

class ProcessFailedArgs final
    : public EventArgs<ProcessFailedArgs, ICoreWebView2ProcessFailedEventArgs,
                       iidProcessFailedEventArgs> {
public:
    explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
    HRESULT __stdcall get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override
    {
        if (!kind) return E_POINTER;
        *kind = kind_;
        return S_OK;
    }

private:
    friend class EventArgs;
    ~ProcessFailedArgs() = default;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class ProcessFailedRaised final : public Pending {
public:
    ProcessFailedRaised(CoreView* view, COREWEBVIEW2_PROCESS_FAILED_KIND kind) : view_(view), kind_(kind)
    {
        view_->AddRef();
    }
    ~ProcessFailedRaised() override { view_->Release(); }
    const char* name() const override { return "ProcessFailed"; }
    void deliver() override { view_->raiseProcessFailed(kind_); }

private:
    CoreView* view_;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

}  // namespace

unsigned joinBrowser()
{
    browserStarted = true;
    return runningBrowser;
}

bool browserRunning()
{
    return browserStarted;
}

HRESULT CoreView::enter(const char* method, const std::string& args) const
{
    HRESULT hr = ::enter(method, args);
    return SUCCEEDED(hr) && browserExited() ? fail(method, browserExitedError) : hr;
}

HRESULT CoreView::notImplemented(const char* method, const std::string& args) const
{
    HRESULT hr = enter(method, args);
    return FAILED(hr) ? hr : fail(method, E_NOTIMPL);
}

void CoreView::endBrowser()
{
    if (browserExited()) return;
    logLine("browser exited");
    hung_ = false;
    timingBrowserExited();
    // No process runs: each browser gets an id of its own, made up.
    const UINT32 processId = 4000 + browser_;
    ++runningBrowser;
    browserStarted = false;
    // After a crash both ProcessFailed and the environment's
    // BrowserProcessExited come, in no fixed order (Microsoft's "Handling
    // process-related events" page): ProcessFailed first unless
    // VESTRAL_DEVRUNTIME_BROWSER_EXITED_FIRST is set.
    std::wstring value;
    const bool exitedFirst = readEnvironment(L"VESTRAL_DEVRUNTIME_BROWSER_EXITED_FIRST", &value);
    if (exitedFirst) environment_->browserExited(processId);
    const COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    if (FAILED(environment_->post(new ProcessFailedRaised(this, kind), 0))) raiseProcessFailed(kind);
    if (!exitedFirst) environment_->browserExited(processId);
}

// WebView2.idl, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
// raised again every few seconds while the page does not answer.
void CoreView::hang()
{
    if (hung_ || crashed_ || browserExited()) return;
    logLine("page stops answering");
    hung_ = true;
    if (window) SetTimer(window, unresponsiveTimer, unresponsiveRepeatMs, nullptr);
    raiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
}

void CoreView::unhang()
{
    if (!hung_) return;
    logLine("page answers again");
    hung_ = false;
}

bool CoreView::browserExited() const
{
    return browser_ != runningBrowser;
}

void CoreView::crashPage()
{
    logLine("page crashed");
    crashed_ = true;
    hung_ = false;
    if (window) InvalidateRect(window, nullptr, FALSE);
}

void CoreView::raiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
{
    logLine(format("event ProcessFailed %d", static_cast<int>(kind)));
    ProcessFailedArgs* args = new ProcessFailedArgs(kind);
    processFailedHandlers_.raise(this, args);
    args->Release();
}

HRESULT __stdcall CoreView::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token)
{
    HRESULT hr = enter("add_ProcessFailed");
    return FAILED(hr) ? hr : processFailedHandlers_.add("ProcessFailed", handler, token, &lastToken_);
}

HRESULT __stdcall CoreView::remove_ProcessFailed(EventRegistrationToken token)
{
    HRESULT hr = enter("remove_ProcessFailed", tokenText(token));
    if (FAILED(hr)) return hr;
    processFailedHandlers_.remove(token);
    return S_OK;
}

HRESULT __stdcall CoreView::Reload()
{
    HRESULT hr = enter("Reload");
    if (FAILED(hr)) return hr;
    if (crashed_) {
        logLine("page reloaded");
        crashed_ = false;
    }
    // Microsoft's "Handling process-related events": a reload may bring an
    // unresponsive page back; here it always does.
    if (hung_) {
        logLine("page answers again");
        hung_ = false;
    }
    if (window) InvalidateRect(window, nullptr, FALSE);
    return S_OK;
}

HRESULT __stdcall CoreView::get_BrowserProcessId(UINT32*)
{
    return notImplemented("get_BrowserProcessId");
}
