#include "vcl/TForm.h"
#include "vcl/SysUtils.h"
#include "vcl/TApplication.h"
#include "vcl/TButton.h"
#include "vcl/TCanvas.h"
#include "vcl/TImage.h"

#include "windows/ControlWindow.h"

#include <algorithm>
#include <memory>

namespace vcl {

namespace {

constexpr wchar_t formClassName[] = L"TForm";

// A canvas over a device context that the caller made and releases: the one a paint hands out.
class DeviceCanvas : public TCanvas {
public:
    explicit DeviceCanvas(HDC dc)
        : m_dc(dc)
    {
    }
    ~DeviceCanvas() override { ReleaseDevice(); }

protected:
    HDC CreateDevice() override { return m_dc; }

private:
    HDC m_dc;
};

DWORD windowStyle(TFormBorderStyle borderStyle, TBorderIcons icons)
{
    DWORD style = WS_CAPTION | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (borderStyle == TFormBorderStyle::bsSizeable)
        style |= WS_THICKFRAME;
    if (icons & unsigned(TBorderIcon::biSystemMenu))
        style |= WS_SYSMENU;
    if (icons & unsigned(TBorderIcon::biMinimize))
        style |= WS_MINIMIZEBOX;
    if (icons & unsigned(TBorderIcon::biMaximize))
        style |= WS_MAXIMIZEBOX;
    return style;
}

RECT clientRect(HWND window)
{
    RECT client {};
    GetClientRect(window, &client);
    return client;
}

}

// The window procedure of every form, and the painting of the controls that have no window.
class FormWindow {
public:
    static void Register()
    {
        static const ATOM registered = [] {
            WNDCLASSEXW windowClass {};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = &FormWindow::Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hIcon = LoadIconW(windowClass.hInstance, L"MAINICON");
            windowClass.hIconSm = static_cast<HICON>(LoadImageW(windowClass.hInstance, L"MAINICON", IMAGE_ICON,
                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.lpszClassName = formClassName;
            return RegisterClassExW(&windowClass);
        }();
        (void)registered;
    }

private:
    // The brush of the form's face, for the device it paints on.
    static HBRUSH FaceBrush(const TForm& form, HDC dc)
    {
        const COLORREF face = ColorToRGB(form.m_color);
        SetBkColor(dc, face);
        SetDCBrushColor(dc, face);
        return static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
    }

    // An image view's window is drawn by the form: its face, then the picture over it.
    static bool DrawImage(TForm& form, const DRAWITEMSTRUCT& item)
    {
        auto* image = dynamic_cast<TImage*>(ControlOfWindow(item.hwndItem));
        if (!image)
            return false;
        const int saved = SaveDC(item.hDC);
        FillRect(item.hDC, &item.rcItem, FaceBrush(form, item.hDC));
        {
            DeviceCanvas canvas(item.hDC);
            image->Paint(canvas);
        }
        RestoreDC(item.hDC, saved);
        return true;
    }

    // Image views without a window of their own are drawn by the form over its face, each
    // clipped to its place.
    static void PaintControls(TForm& form, HDC dc, const RECT& area)
    {
        for (TComponent* component : form.Components()) {
            auto* image = dynamic_cast<TImage*>(component);
            if (!image || image->Parent() != &form || image->Window()->handle)
                continue;
            const RECT& bounds = image->Window()->bounds;
            RECT visible;
            if (!IntersectRect(&visible, &bounds, &area))
                continue;
            const int saved = SaveDC(dc);
            auto canvas = std::make_unique<DeviceCanvas>(dc);
            IntersectClipRect(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
            SetViewportOrgEx(dc, bounds.left, bounds.top, nullptr);
            image->Paint(*canvas);
            // What the canvas selected leaves the device before the canvas releases it.
            RestoreDC(dc, saved);
        }
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
            SetControlOfWindow(window, static_cast<TForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* form = dynamic_cast<TForm*>(ControlOfWindow(window));
        if (!form || !form->Window())
            return DefWindowProcW(window, message, wParam, lParam);
        ControlWindow& record = *form->Window();
        switch (message) {
        case WM_ERASEBKGND: {
            const RECT client = clientRect(window);
            FillRect(reinterpret_cast<HDC>(wParam), &client, FaceBrush(*form, reinterpret_cast<HDC>(wParam)));
            return 1;
        }
        case WM_CTLCOLORBTN:
            // The corners around a button show the form's face.
            return reinterpret_cast<LRESULT>(FaceBrush(*form, reinterpret_cast<HDC>(wParam)));
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            PaintControls(*form, dc, paint.rcPaint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_DRAWITEM:
            if (DrawImage(*form, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
                return TRUE;
            break;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(record.font);
        case WM_WINDOWPOSCHANGED:
            GetWindowRect(window, &record.bounds);
            break;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED)
                form->Resized();
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED && lParam) {
                if (auto* button = dynamic_cast<TButton*>(ControlOfWindow(reinterpret_cast<HWND>(lParam))))
                    button->Click();
                return 0;
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(window, focus))
                    record.lastFocus = focus;
            }
            break;
        case WM_SETFOCUS: {
            // As in a dialog: the control that had the focus gets it back, else the first in tab order.
            HWND focus = record.lastFocus && IsChild(window, record.lastFocus) && IsWindowEnabled(record.lastFocus)
                ? record.lastFocus
                : GetNextDlgTabItem(window, nullptr, FALSE);
            if (focus && focus != window)
                SetFocus(focus);
            return 0;
        }
        case WM_CLOSE:
            // A disabled window takes no input, a close request included: a command that
            // disabled its window runs to its end and reports it.
            if (IsWindowEnabled(window)) {
                ShowWindow(window, SW_HIDE);
                form->Closed();
            }
            return 0;
        case WM_NCDESTROY:
            SetControlOfWindow(window, nullptr);
            record.handle = nullptr;
            break;
        default:
            break;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

TForm::TForm(TComponent* owner)
    : TControl(owner)
{
    FormWindow::Register();
    AttachWindow(std::make_unique<ControlWindow>());
    ControlWindow& record = *Window();
    record.handle = CreateWindowExW(0, formClassName, L"", windowStyle(m_borderStyle, m_borderIcons), CW_USEDEFAULT,
        CW_USEDEFAULT, 320, 240, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!record.handle)
        throw EOutOfResources(u"ウィンドウを作成できません: " + SysErrorMessage(GetLastError()));
    GetWindowRect(record.handle, &record.bounds);
    m_font.SetName(u"MS Shell Dlg 2");
    m_font.OnChange = [this] { ApplyFont(); };
    ApplyFont();
}

TForm::~TForm()
{
    // The controls' windows live inside the form's; release the controls first.
    DestroyComponents();
}

String TForm::Caption() const
{
    HWND handle = Handle();
    String caption(std::size_t(GetWindowTextLengthW(handle)), u'\0');
    const int length = GetWindowTextW(handle, reinterpret_cast<wchar_t*>(caption.data()), int(caption.size() + 1));
    caption.resize(std::size_t(std::max(0, length)));
    return caption;
}

void TForm::SetCaption(const String& caption) { SetWindowTextW(Handle(), win32::Wide(caption.c_str())); }

int TForm::ClientWidth() const { return clientRect(Handle()).right; }

int TForm::ClientHeight() const { return clientRect(Handle()).bottom; }

void TForm::SetClientSize(int width, int height)
{
    HWND handle = Handle();
    RECT outer { 0, 0, width, height };
    AdjustWindowRectEx(&outer, DWORD(GetWindowLongW(handle, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(handle, GWL_EXSTYLE)));
    SetWindowPos(handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::MoveTo(int left, int top)
{
    SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetColor(TColor color)
{
    m_color = color;
    InvalidateRect(Handle(), nullptr, TRUE);
}

void TForm::ApplyFont()
{
    const LOGFONTW record = m_font.Record();
    HFONT font = CreateFontIndirectW(&record);
    if (!font)
        return;
    HFONT previous = Window()->font;
    Window()->font = font;
    for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (previous)
        DeleteObject(previous);
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    m_borderStyle = style;
    ApplyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons icons)
{
    m_borderIcons = icons;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags()
{
    // The client area keeps its size when the frame changes.
    HWND handle = Handle();
    const RECT client = clientRect(handle);
    const DWORD kept = DWORD(GetWindowLongW(handle, GWL_STYLE)) & (WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
    SetWindowLongW(handle, GWL_STYLE, LONG(windowStyle(m_borderStyle, m_borderIcons) | kept));
    SetWindowPos(handle, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    SetClientSize(client.right, client.bottom);
}

HWND TForm::Handle() const { return HandleOf(*this); }

void TForm::Show()
{
    HWND handle = Handle();
    const bool first = !m_shown;
    const unsigned command = FirstShowState();
    FirstShow();
    // The main window has a taskbar button of its own.
    if (first && Application->MainForm() == this && Application->MainFormOnTaskBar)
        SetWindowLongW(handle, GWL_EXSTYLE, GetWindowLongW(handle, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    ShowWindow(handle, int(command));
}

// Windows places a window before it is shown: nothing to ask ahead.
void TForm::OwnPropertiesRead() {}

void TForm::FirstShow()
{
    if (m_shown)
        return;
    m_shown = true;
    if (m_position != TPosition::poDesigned)
        PlaceOnScreen();
}

void TForm::PlaceOnScreen()
{
    HWND handle = Handle();
    RECT outer;
    GetWindowRect(handle, &outer);
    const RECT screen { 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) };
    const RECT desktop { GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0 };
    const POINT place = CenteredPosition(screen, desktop, { outer.right - outer.left, outer.bottom - outer.top });
    MoveTo(place.x, place.y);
}

std::optional<std::string> EmbeddedFormDescription(const String& fileName)
{
    // Each description is a resource of the program, named by its file name.
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, win32::Wide(fileName.c_str()), RT_RCDATA);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return std::nullopt;
    return std::string(static_cast<const char*>(bytes), SizeofResource(module, resource));
}

void TForm::ChainTabOrder(const std::vector<TControl*>& controls)
{
    // Tab goes through a window's controls in their order among their siblings.
    for (std::size_t i = 1; i < controls.size(); ++i) {
        HWND previous = HandleOf(*controls[i - 1]);
        HWND next = HandleOf(*controls[i]);
        if (previous && next)
            SetWindowPos(next, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // The image views take no focus and go beneath the rest, so that the buttons stay over a
    // view that grows under them (each view's window clips its siblings above it).
    for (TComponent* component : Components()) {
        auto* image = dynamic_cast<TImage*>(component);
        if (HWND view = image ? HandleOf(*image) : nullptr)
            SetWindowPos(view, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

}
