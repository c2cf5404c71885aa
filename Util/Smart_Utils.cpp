/*
 * Rectangle helpers for PF_LRect. Emptiness treats right and bottom as exclusive. A union takes
 * the source whole when the destination is empty, and it leaves the destination alone when the
 * source is empty.
 */
#include "Smart_Utils.h"

#include <algorithm>

bool IsEmptyRect(const PF_LRect* r) { return r->left >= r->right || r->top >= r->bottom; }

void UnionLRect(const PF_LRect* src, PF_LRect* dst) {
    if (IsEmptyRect(dst)) {
        *dst = *src;
    } else if (!IsEmptyRect(src)) {
        dst->left = std::min(dst->left, src->left);
        dst->top = std::min(dst->top, src->top);
        dst->right = std::max(dst->right, src->right);
        dst->bottom = std::max(dst->bottom, src->bottom);
    }
}

// Both bounds count inclusively here, so for {0,0,4,4} the pixel (4,2) lies on the edge even
// though IsEmptyRect treats column 4 as outside.
bool IsEdgePixel(const PF_LRect* r, int x, int y) {
    bool onColumn = (x == r->left || x == r->right) && y >= r->top && y <= r->bottom;
    bool onRow = (y == r->top || y == r->bottom) && x >= r->left && x <= r->right;
    return onColumn || onRow;
}
