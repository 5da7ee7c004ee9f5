/*
 * The pondle is taken by value and moved in, so later changes to the caller's object reach the
 * panel only through setPondle.
 */
#include "ui/comments_view.h"

#include <utility>

namespace talvoro::ui {

CommentsView::CommentsView(wxWindow* parent, app::AppContext& context, sdk::models::Pondle thread)
    : kit::ViewPanel(parent), ctx(context), pondle(std::move(thread)) {}

void CommentsView::initUi() {}

void CommentsView::setPondle(sdk::models::Pondle const& replacement) { pondle = replacement; }

}  // namespace talvoro::ui
