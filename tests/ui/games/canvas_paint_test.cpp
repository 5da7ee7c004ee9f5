// Paints table canvases into bitmaps and reads pixels back. Runs under Xvfb
// with GDK_SCALE=2, where the toolkit's coordinates are logical pixels.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cstdlib>

#include "tests/kit/gui_app.h"
#include "ui/games/table_canvas.h"

namespace talvoro::ui {
namespace {

// A dark blue that none of the expected felt, card or ring colours comes near, so a pixel the
// canvas left unpainted is easy to tell apart.
wxColour const kBackground(0, 0, 128);

struct Painted {
  wxImage image;
};

wxImage paint(TableCanvas const& canvas) {
  wxSize const size = canvas.GetClientSize();
  wxBitmap bitmap(size.x, size.y, 24);
  wxMemoryDC dc(bitmap);
  // A new bitmap has undefined contents, so it is filled first; pixels the canvas does not touch
  // then have a known colour.
  dc.SetBackground(wxBrush(kBackground));
  dc.Clear();
  {
    // The inner block ends the context's life before the bitmap is taken from the device context,
    // because drawing may still be buffered until the context is destroyed.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
    // and the painting skipped.
    EXPECT_TRUE(gc);
    if (gc) canvas.paintOn(*gc, size);
  }
  // The bitmap has to be released from the device context before it is converted to an image.
  dc.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage();
}

::testing::AssertionResult near(wxImage const& image, int x, int y, wxColour want, int tolerance = 4) {
  // Compares each channel on its own, leaving room for rounding and antialiasing. The point must
  // lie inside the image.
  int const r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
  if (std::abs(r - want.Red()) <= tolerance && std::abs(g - want.Green()) <= tolerance &&
      std::abs(b - want.Blue()) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is (" << r << ", " << g << ", " << b
                                       << "), want " << want.GetAsString(wxC2S_CSS_SYNTAX);
}

games::Piece card(std::string id, std::string value, bool faceUp = true) {
  games::Piece p;
  p.id = std::move(id);
  p.kind = "card";
  p.label = p.id;
  p.value = std::move(value);
  p.faceUp = faceUp;
  return p;
}

class CanvasPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "canvas");
    canvas = new TableCanvas(frame, TableCanvas::Kind::Zone);
    // The frame is never shown, so no layout pass would give the canvas a size; it is set by hand.
    canvas->SetClientSize(600, 400);
    canvas->SetSize(600, 400);
  }
  // Destroying the frame also destroys its child windows, so the canvases are not deleted
  // separately.
  void TearDown() override { frame->Destroy(); }

  // The zone is marked as both first and last on the felt, so it has the surface to itself.
  TableCanvas::ZoneLook feltZone(std::vector<games::Piece> pieces) {
    TableCanvas::ZoneLook look;
    look.zone.id = "z";
    look.zone.label = "Middle";
    look.zone.pieces = std::move(pieces);
    look.plan.arrange = games::Arrangement::Spread;
    look.surface = games::Surface::Felt;
    look.onSurface = true;
    look.surfaceFirst = true;
    look.surfaceLast = true;
    return look;
  }

  wxFrame* frame = nullptr;
  TableCanvas* canvas = nullptr;
};

TEST_F(CanvasPaint, FeltFillsTheSurfaceAroundItsCentre) {
  canvas->showZone(feltZone({}));
  auto const image = paint(*canvas);
  // The zone is empty, so no card can cover this point in the middle of the width.
  EXPECT_TRUE(near(image, 300, 140, wxColour(36, 111, 71)));
}

// The surface is kept between paints: it must follow the shared area and
// the size as a canvas painted afresh would.
TEST_F(CanvasPaint, AKeptSurfaceFollowsItsAreaAndSize) {
  // This canvas is first painted after the area has changed, so at that comparison it has no
  // earlier surface to reuse.
  auto* fresh = new TableCanvas(frame, TableCanvas::Kind::Zone);
  fresh->SetClientSize(600, 400);
  fresh->SetSize(600, 400);
  canvas->showZone(feltZone({card("a", "AS")}));
  fresh->showZone(feltZone({card("a", "AS")}));
  auto const first = paint(*canvas);
  // Compares three bytes per pixel. The sizes are tested first, because std::equal would otherwise
  // read past the end of the smaller image.
  auto const same = [](wxImage const& a, wxImage const& b) {
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
  };
  EXPECT_TRUE(same(paint(*canvas), first));

  // The area reaches 300 pixels above the canvas and, as -300 + 1000 = 700, another 300 below its
  // height of 400.
  wxRect const wide(0, -300, 600, 1000);
  canvas->setSurfaceArea(wide);
  fresh->setSurfaceArea(wide);
  auto const moved = paint(*canvas);
  // The picture must really change; otherwise the next check would also pass if both canvases
  // ignored the area.
  EXPECT_FALSE(same(moved, first));
  EXPECT_TRUE(same(moved, paint(*fresh)));

  canvas->SetClientSize(500, 400);
  canvas->SetSize(500, 400);
  fresh->SetClientSize(500, 400);
  fresh->SetSize(500, 400);
  EXPECT_TRUE(same(paint(*canvas), paint(*fresh)));
}

TEST_F(CanvasPaint, ChosenCardIsLiftedAndRingedAndFitsItsSlot) {
  auto look = feltZone({card("a", "AS")});
  look.chosen = {"a"};
  canvas->showZone(look);
  ASSERT_EQ(canvas->laidOut().slots.size(), 1u);
  // The offsets below fit a lift of 10 pixels: the card's top edge moves to slot.y - 10, so -7
  // lies 3 pixels inside the face and -14 lies 4 pixels above it, on the ring.
  auto const slot = canvas->laidOut().slots[0].rect;
  auto const image = paint(*canvas);
  int const cx = slot.x + slot.w / 2;
  EXPECT_TRUE(near(image, cx, slot.y - 14, wxColour(255, 213, 74)));  // the ring around the lifted card
  EXPECT_TRUE(near(image, cx, slot.y - 7, wxColour(255, 255, 255)));  // the card face above its slot
  // Drawn at the layout's scale, the card ends inside its slot and its ring just past it.
  EXPECT_EQ(drawScale(canvas), 1.0);
  // The bottom edge rises by the same 10 pixels, and the sample is taken 3 pixels further up, just
  // inside the card.
  EXPECT_TRUE(near(image, cx, slot.y + slot.h - 10 - 3, wxColour(255, 255, 255), 8));
  EXPECT_FALSE(near(image, slot.x + slot.w + 8, slot.y + slot.h / 2, wxColour(255, 255, 255), 30));
}

TEST_F(CanvasPaint, HoveredPieceRisesThreePixels) {
  TableCanvas::ZoneLook look;
  look.zone.label = "Hand";
  look.zone.pieces = {card("b", "", false)};
  look.plan.arrange = games::Arrangement::Spread;
  canvas->showZone(look);
  auto const slot = canvas->laidOut().slots[0].rect;
  int const cx = slot.x + slot.w / 2;
  // One pixel above the slot is still background at rest. A rise of three pixels covers it, so the
  // same point turns white after the hover.
  EXPECT_TRUE(near(paint(*canvas), cx, slot.y - 1, kBackground));
  canvas->hoverRow(0);
  EXPECT_TRUE(near(paint(*canvas), cx, slot.y - 1, wxColour(255, 255, 255)));
}

TEST_F(CanvasPaint, DimmedPieceIsVeiled) {
  TableCanvas::ZoneLook look;
  look.zone.label = "Hand";
  look.zone.pieces = {card("b", "", false)};
  look.plan.arrange = games::Arrangement::Spread;
  // The zone now expects a choice, and pieces that cannot be chosen are dimmed.
  look.actionable = true;  // the piece is not selectable
  canvas->showZone(look);
  auto const slot = canvas->laidOut().slots[0].rect;
  // White card face under black at alpha 97: 255 * (1 - 97/255) = 158.
  EXPECT_TRUE(near(paint(*canvas), slot.x + slot.w / 2, slot.y + 2, wxColour(158, 158, 158), 6));
}

TEST_F(CanvasPaint, HugeBoardsStayWithinTheHeightCap) {
  TableCanvas::ZoneLook look;
  look.zone.label = "Board";
  look.plan.arrange = games::Arrangement::List;
  for (int i = 0; i < 2000; ++i) {
    games::Piece p;
    p.id = "p" + std::to_string(i);
    p.kind = "token";
    p.label = "Square " + std::to_string(i);
    look.zone.pieces.push_back(p);
  }
  canvas->showZone(look);
  // Equality instead of an upper bound shows that 2000 pieces really reach the cap. The window's
  // minimum height must agree with the laid-out height, so both are checked.
  EXPECT_EQ(canvas->laidOut().height, kMaxCanvasHeight);
  EXPECT_EQ(canvas->GetMinSize().y, kMaxCanvasHeight);
}

}  // namespace
}  // namespace talvoro::ui
