// A GTK text cell that draws a picture before its text. A tree view column
// with two cells (a picture and a text) is one "container" cell to a screen
// reader, read as the line and then "image"; this cell is a text cell like
// any other, whose accessible name is its text.
#include "kit/icon_text_renderer.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace kit {
namespace {

struct IconTextCell {
  GtkCellRendererText parent;
  GdkPixbuf* picture;  // the current row's picture (owned), or null
  int side;            // the picture's display size in pixels
};

struct IconTextCellClass {
  GtkCellRendererTextClass parent;
};

GtkCellRendererClass* textClass = nullptr;

// Room between the picture and the text.
constexpr int kGap = 4;

IconTextCell* self(GtkCellRenderer* renderer) { return reinterpret_cast<IconTextCell*>(renderer); }

int reserved(GtkCellRenderer* renderer) {
  int const side = self(renderer)->side;
  return side > 0 ? side + kGap : 0;
}

bool rightToLeft(GtkWidget* widget) { return gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL; }

// The part of the cell left for the text.
GdkRectangle textArea(GtkCellRenderer* renderer, GtkWidget* widget, GdkRectangle const* area) {
  GdkRectangle text = *area;
  int const room = std::min(reserved(renderer), area->width);
  text.width -= room;
  if (!rightToLeft(widget)) text.x += room;
  return text;
}

void preferredWidth(GtkCellRenderer* renderer, GtkWidget* widget, gint* minimum, gint* natural) {
  textClass->get_preferred_width(renderer, widget, minimum, natural);
  int const room = reserved(renderer);
  if (minimum != nullptr) *minimum += room;
  if (natural != nullptr) *natural += room;
}

void atLeastPicture(GtkCellRenderer* renderer, gint* minimum, gint* natural) {
  int ypad = 0;
  gtk_cell_renderer_get_padding(renderer, nullptr, &ypad);
  int const tall = self(renderer)->side + 2 * ypad;
  if (minimum != nullptr) *minimum = std::max(*minimum, tall);
  if (natural != nullptr) *natural = std::max(*natural, tall);
}

void preferredHeightForWidth(GtkCellRenderer* renderer, GtkWidget* widget, gint width, gint* minimum,
                             gint* natural) {
  textClass->get_preferred_height_for_width(renderer, widget, std::max(0, width - reserved(renderer)), minimum,
                                            natural);
  atLeastPicture(renderer, minimum, natural);
}

void preferredHeight(GtkCellRenderer* renderer, GtkWidget* widget, gint* minimum, gint* natural) {
  textClass->get_preferred_height(renderer, widget, minimum, natural);
  atLeastPicture(renderer, minimum, natural);
}

void alignedArea(GtkCellRenderer* renderer, GtkWidget* widget, GtkCellRendererState flags, GdkRectangle const* area,
                 GdkRectangle* aligned) {
  GdkRectangle const text = textArea(renderer, widget, area);
  textClass->get_aligned_area(renderer, widget, flags, &text, aligned);
}

void render(GtkCellRenderer* renderer, cairo_t* cr, GtkWidget* widget, GdkRectangle const* background,
            GdkRectangle const* area, GtkCellRendererState flags) {
  IconTextCell* cell = self(renderer);
  if (cell->picture != nullptr && cell->side > 0) {
    int xpad = 0;
    gtk_cell_renderer_get_padding(renderer, &xpad, nullptr);
    int const width = gdk_pixbuf_get_width(cell->picture);
    int const height = gdk_pixbuf_get_height(cell->picture);
    if (width > 0 && height > 0) {
      double const x = rightToLeft(widget) ? area->x + area->width - xpad - cell->side : area->x + xpad;
      double const y = area->y + (area->height - cell->side) / 2.0;
      // Drawn at its display size: a picture made for a denser screen stays
      // sharp there.
      cairo_save(cr);
      cairo_rectangle(cr, x, y, cell->side, cell->side);
      cairo_clip(cr);
      cairo_translate(cr, x, y);
      cairo_scale(cr, static_cast<double>(cell->side) / width, static_cast<double>(cell->side) / height);
      gdk_cairo_set_source_pixbuf(cr, cell->picture, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
      cairo_restore(cr);
    }
  }
  GdkRectangle const text = textArea(renderer, widget, area);
  textClass->render(renderer, cr, widget, background, &text, flags);
}

void finalize(GObject* object) {
  IconTextCell* cell = reinterpret_cast<IconTextCell*>(object);
  g_clear_object(&cell->picture);
  G_OBJECT_CLASS(textClass)->finalize(object);
}

void classInit(gpointer klass, gpointer) {
  textClass = GTK_CELL_RENDERER_CLASS(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GtkCellRendererClass* cellClass = GTK_CELL_RENDERER_CLASS(klass);
  cellClass->get_preferred_width = preferredWidth;
  cellClass->get_preferred_height = preferredHeight;
  cellClass->get_preferred_height_for_width = preferredHeightForWidth;
  cellClass->get_aligned_area = alignedArea;
  cellClass->render = render;
  // A text cell to the accessibility layer: named by its text.
  gtk_cell_renderer_class_set_accessible_type(cellClass, GTK_TYPE_TEXT_CELL_ACCESSIBLE);
}

void instanceInit(GTypeInstance* instance, gpointer) {
  IconTextCell* cell = reinterpret_cast<IconTextCell*>(instance);
  cell->picture = nullptr;
  cell->side = 0;
}

GType iconTextCellType() {
  static GType const type =
      g_type_register_static_simple(GTK_TYPE_CELL_RENDERER_TEXT, "TalvoroIconTextCell", sizeof(IconTextCellClass),
                                    classInit, sizeof(IconTextCell), instanceInit, GTypeFlags(0));
  return type;
}

void setPicture(GtkCellRenderer* renderer, GdkPixbuf* picture) {
  IconTextCell* cell = self(renderer);
  if (cell->picture == picture) return;
  if (picture != nullptr) g_object_ref(picture);
  g_clear_object(&cell->picture);
  cell->picture = picture;
}

}  // namespace

IconTextRenderer::IconTextRenderer(int side)
    : wxDataViewTextRenderer(wxDataViewIconTextRenderer::GetDefaultType(), wxDATAVIEW_CELL_INERT) {
  // The base made a plain text cell that is not packed into any column yet:
  // this renderer's cell takes its place.
  auto* cell = static_cast<GtkCellRenderer*>(g_object_new(iconTextCellType(), nullptr));
  self(cell)->side = std::max(0, side);
  g_object_ref_sink(m_renderer);
  g_object_unref(m_renderer);
  m_renderer = cell;
  SetMode(wxDATAVIEW_CELL_INERT);
  SetAlignment(wxDVR_DEFAULT_ALIGNMENT);
  EnableEllipsize(wxELLIPSIZE_END);
}

bool IconTextRenderer::SetValue(wxVariant const& value) {
  wxDataViewIconText iconText;
  iconText << value;
  text = iconText.GetText();
  wxBitmapBundle const& bundle = iconText.GetBitmapBundle();
  shown = bundle.IsOk() ? bundle.GetBitmap(wxDefaultSize) : wxBitmap();
  setPicture(m_renderer, shown.IsOk() ? shown.GetPixbuf() : nullptr);
  return SetTextValue(text);
}

bool IconTextRenderer::GetValue(wxVariant& value) const {
  value << wxDataViewIconText(text, wxBitmapBundle(shown));
  return true;
}

}  // namespace kit
