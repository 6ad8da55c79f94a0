/*
 * Value types shared by the control code: two structs of 32-bit fields with defaulted equality,
 * plus integer aliases for colours, modal results, shift states and cursors, each with named
 * constants. The enumerations are scoped, so TScrollStyle::ssNone does not clash with the ss shift
 * constants.
 */
#pragma once
// Plain value types of the control model: points, rectangles, colours,
// modal results, shift states, key codes and the enumerations that
// controls publish. No behaviour beyond small helpers.

#include <cstdint>

namespace platform::ui {

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};
// Pins the layout to two int32 fields with no padding, 8 bytes.
static_assert(sizeof(TPoint) == 8);

// Left and top inclusive, right and bottom exclusive (as RECT).
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  // Width and Height go negative when the rectangle is inverted; nothing here normalizes it.
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  // Half-open: Rect(0,0,10,5) contains (9,4) but not (10,4), and an empty or inverted rectangle
  // contains no point.
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  friend bool operator==(const TRect&, const TRect&) = default;
};
static_assert(sizeof(TRect) == 16);

inline TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return TRect{l, t, r, b}; }
// Bounds takes a size where Rect takes edges: Bounds(10,20,30,40) equals Rect(10,20,40,60).
inline TRect Bounds(int32_t l, int32_t t, int32_t w, int32_t h) { return TRect{l, t, l + w, t + h}; }

// 0x00BBGGRR; a high byte 0xFF marks a system colour (low byte = its index).
using TColor = int32_t;

// Red sits in the low byte, so clRed is 0x0000FF and clBlue is 0xFF0000, the reverse of the usual
// RGB notation.
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
// Its high byte is 0x1F, not 0xFF, so IsSystemColor is false for it.
inline constexpr TColor clNone = 0x1FFFFFFF;

// System colours: 0xFF000000 | index of the classic colour table.
inline constexpr TColor SystemColor(int index) { return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(index)); }
// Tests only the top byte: SystemColor(15) is 0xFF00000F, negative as an int32, and passes, while
// every plain colour above keeps a top byte of 0.
inline constexpr bool IsSystemColor(TColor c) { return (static_cast<uint32_t>(c) & 0xFF000000u) == 0xFF000000u; }
// The indices follow the classic table rather than declaration order; clHighlight (13) and
// clHighlightText (14) come last.
inline constexpr TColor clScrollBar = SystemColor(0);
inline constexpr TColor clBackground = SystemColor(1);
inline constexpr TColor clActiveCaption = SystemColor(2);
inline constexpr TColor clInactiveCaption = SystemColor(3);
inline constexpr TColor clMenu = SystemColor(4);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowFrame = SystemColor(6);
inline constexpr TColor clMenuText = SystemColor(7);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clCaptionText = SystemColor(9);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clGrayText = SystemColor(17);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor cl3DDkShadow = SystemColor(21);
inline constexpr TColor cl3DLight = SystemColor(22);
inline constexpr TColor clInfoText = SystemColor(23);
inline constexpr TColor clInfoBk = SystemColor(24);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);

// Result of a modal form.
using TModalResult = int32_t;
// mrNone is zero, so a value-initialized TModalResult equals it.
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

// Modifier keys and mouse buttons held.
using TShiftState = uint32_t;
// Each flag is its own bit, so they combine with | and are tested with &: ssShift | ssCtrl is 5.
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;
inline constexpr TShiftState ssLeft = 8;
inline constexpr TShiftState ssRight = 16;
inline constexpr TShiftState ssMiddle = 32;
inline constexpr TShiftState ssDouble = 64;

// mbLeft is first, so a value-initialized TMouseButton is mbLeft.
enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Virtual key codes the control model acts on.
inline constexpr uint16_t VK_BACK = 0x08;
// VK_BACK and VK_RETURN have the same values as the characters '\b' and '\r'.
inline constexpr uint16_t VK_TAB = 0x09;
inline constexpr uint16_t VK_RETURN = 0x0D;
inline constexpr uint16_t VK_SHIFT = 0x10;
inline constexpr uint16_t VK_CONTROL = 0x11;
inline constexpr uint16_t VK_MENU = 0x12;
inline constexpr uint16_t VK_ESCAPE = 0x1B;
inline constexpr uint16_t VK_SPACE = 0x20;
inline constexpr uint16_t VK_PRIOR = 0x21;
inline constexpr uint16_t VK_NEXT = 0x22;
inline constexpr uint16_t VK_END = 0x23;
inline constexpr uint16_t VK_HOME = 0x24;
inline constexpr uint16_t VK_LEFT = 0x25;
// TSpinEdit::KeyDown compares against VK_UP and VK_DOWN.
inline constexpr uint16_t VK_UP = 0x26;
inline constexpr uint16_t VK_RIGHT = 0x27;
inline constexpr uint16_t VK_DOWN = 0x28;
inline constexpr uint16_t VK_INSERT = 0x2D;
inline constexpr uint16_t VK_DELETE = 0x2E;
inline constexpr uint16_t VK_F4 = 0x73;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum class TBorderStyle { bsNone, bsSingle };

// Cursor identifiers (negative: built-in shapes).
using TCursor = int32_t;
// crDefault is the only non-negative identifier here.
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crHandPoint = -21;

}  // namespace platform::ui
