// Binning's lane steps (see BinLanes.h), written once for any lane width:
// L supplies the vector types F (float) and I (int32) and their operations,
// with the four-lane SSE2 build and the eight-lane AVX2 build each giving
// its own. No include guard on purpose: each build includes this after its
// L, inside the region its instructions are built for.

// The rounding to 1/16 pixel of SnapSubpixel: half away from zero.
template <class L>
typename L::I SnapLanes(typename L::F v) {
    const typename L::F t = L::Mul(v, L::Set1(16.0f));
    const typename L::F up = L::CmpGe(t, L::Set1(0.0f));
    const typename L::F half = L::Or(L::And(up, L::Set1(0.5f)), L::AndNot(up, L::Set1(-0.5f)));
    return L::Truncate(L::Add(t, half));
}

template <class L>
typename L::F InSnapRange(typename L::F v) {
    return L::And(L::CmpGe(v, L::Set1(-kSnapLimit)), L::CmpLe(v, L::Set1(kSnapLimit)));
}

template <class L>
typename L::I Select(typename L::I mask, typename L::I a, typename L::I b) {
    return L::Or(L::And(mask, a), L::AndNot(mask, b));
}

// Whether one of a box's few centres (up to four, `centres` of them in rows
// of `w`, the first at centre (cx0, cy0)) passes the three edge tests with
// the top-left rule, the corners taken clockwise. Valid for boxes of four
// centres or fewer, whose differences all fit 16 bits: an edge function is
// one madd of (a, b) with the centre's offset from the edge's start, and
// each further centre adds a madd of (a, b) with its step from the first.
template <class L, class I = typename L::I>
I FewCentresHit(I X0, I Y0, I X1, I Y1, I X2, I Y2, I positive, I cx0, I cy0, I w, I centres) {
    const I Xb = Select<L>(positive, X1, X2), Xc = Select<L>(positive, X2, X1);
    const I Yb = Select<L>(positive, Y1, Y2), Yc = Select<L>(positive, Y2, Y1);
    const I low = L::Set1(0xFFFF), one = L::Set1(1), zero = L::Set1(0);
    const I px0 = L::Add(L::ShiftLeft(cx0, 4), L::Set1(8));
    const I py0 = L::Add(L::ShiftLeft(cy0, 4), L::Set1(8));
    const auto pack = [&](I lo, I hi) { return L::Or(L::And(lo, low), L::ShiftLeft(hi, 16)); };
    const I wIs1 = L::CmpEq(w, one), wIs2 = L::CmpEq(w, L::Set1(2));
    // Centre j of the box: column j % w, row j / w (w = 3 holds three only),
    // packed as 16 * (column, row) steps from the first.
    const I column = L::Set1(16), row = L::Set1(16 << 16);
    const I step[3] = {
        Select<L>(wIs1, row, column),
        Select<L>(wIs1, L::Add(row, row), Select<L>(wIs2, row, L::Add(column, column))),
        Select<L>(wIs1, L::Add(row, L::Add(row, row)), Select<L>(wIs2, L::Add(row, column), L::Set1(48)))};
    const I more[3] = {L::CmpGt(centres, one), L::CmpGt(centres, L::Set1(2)), L::CmpGt(centres, L::Set1(3))};
    I inside[4] = {L::Set1(-1), more[0], more[1], more[2]};
    const auto edge = [&](I xa, I ya, I xb, I yb) {
        const I a = L::Sub(ya, yb), b = L::Sub(xb, xa);
        // A centre on an edge that is not top or left belongs to the
        // neighbour: e - 1 >= 0 there, e > -1 on the others (-1: the mask).
        const I topLeft = L::Or(L::CmpGt(a, zero), L::And(L::CmpEq(a, zero), L::CmpGt(b, zero)));
        const I ab = pack(a, b);
        const I e = L::MaddPairs(ab, pack(L::Sub(px0, xa), L::Sub(py0, ya)));
        inside[0] = L::And(inside[0], L::CmpGt(e, topLeft));
        for (int j = 0; j < 3; ++j)
            inside[j + 1] = L::And(inside[j + 1], L::CmpGt(L::Add(e, L::MaddPairs(ab, step[j])), topLeft));
    };
    edge(Xb, Yb, Xc, Yc);
    edge(Xc, Yc, X0, Y0);
    edge(X0, Y0, Xb, Yb);
    return L::Or(L::Or(inside[0], inside[1]), L::Or(inside[2], inside[3]));
}

// Classifies the L::kLanes triangles with corners (x[c], y[c]) into lanes
// first .. first + kLanes - 1 of `out`, whose masks it adds to.
template <class L, class F = typename L::F, class I = typename L::I>
void ClassifyLaneSteps(const F x[3], const F y[3], const LaneView& view, int first, LaneBins* out) {
    // The same operations in the same order as the scalar area.
    const F area = L::Sub(L::Mul(L::Sub(x[1], x[0]), L::Sub(y[2], y[0])),
                          L::Mul(L::Sub(x[2], x[0]), L::Sub(y[1], y[0])));
    const F zero = L::Set1(0.0f);
    const F culled = L::Or(L::CmpEq(area, zero), L::CmpLt(L::Mul(area, L::Set1(view.cullSign)), zero));
    const F inRange = L::And(L::And(L::And(InSnapRange<L>(x[0]), InSnapRange<L>(x[1])),
                                    L::And(InSnapRange<L>(x[2]), InSnapRange<L>(y[0]))),
                             L::And(InSnapRange<L>(y[1]), InSnapRange<L>(y[2])));
    // Valid only where inRange holds (no NaN), where min and max agree
    // with the scalar ones.
    const F xmin = L::Min(L::Min(x[0], x[1]), x[2]), xmax = L::Max(L::Max(x[0], x[1]), x[2]);
    const F ymin = L::Min(L::Min(y[0], y[1]), y[2]), ymax = L::Max(L::Max(y[0], y[1]), y[2]);
    const F outside = L::Or(L::Or(L::CmpLt(ymax, L::Set1(view.y0)), L::CmpGe(ymin, L::Set1(view.y1))),
                            L::Or(L::CmpLt(xmax, L::Set1(view.x0)), L::CmpGe(xmin, L::Set1(view.x1))));

    const I X0 = SnapLanes<L>(x[0]), X1 = SnapLanes<L>(x[1]), X2 = SnapLanes<L>(x[2]);
    const I Y0 = SnapLanes<L>(y[0]), Y1 = SnapLanes<L>(y[1]), Y2 = SnapLanes<L>(y[2]);
    const I sxMin = L::Min(L::Min(X0, X1), X2), sxMax = L::Max(L::Max(X0, X1), X2);
    const I syMin = L::Min(L::Min(Y0, Y1), Y2), syMax = L::Max(L::Max(Y0, Y1), Y2);
    // Differences within 16 bits make the snapped area one exact madd:
    // (X1 - X0) * (Y2 - Y0) + (X0 - X2) * (Y1 - Y0).
    const I limit = L::Set1(32767), all = L::Set1(-1);
    const I wide = L::Or(L::CmpGt(L::Sub(sxMax, sxMin), limit), L::CmpGt(L::Sub(syMax, syMin), limit));
    const I narrow = L::AndNot(wide, all);
    const I low = L::Set1(0xFFFF);
    const I dx = L::Or(L::And(L::Sub(X1, X0), low), L::ShiftLeft(L::Sub(X0, X2), 16));
    const I dy = L::Or(L::And(L::Sub(Y2, Y0), low), L::ShiftLeft(L::Sub(Y1, Y0), 16));
    const I fixed = L::MaddPairs(dx, dy);
    const I izero = L::Set1(0);
    const I positive = L::Bits(L::CmpGt(area, zero));
    const I wrongSign = Select<L>(positive, L::Xor(L::CmpGt(fixed, izero), all), L::Xor(L::CmpGt(izero, fixed), all));
    // Pixel centres at 16k + 8: the box's centres by arithmetic shifts.
    const I eight = L::Set1(8);
    const I cx0 = L::Sub(izero, L::ShiftRight(L::Sub(eight, sxMin), 4));
    const I cx1 = L::ShiftRight(L::Sub(sxMax, eight), 4);
    const I cy0 = L::Sub(izero, L::ShiftRight(L::Sub(eight, syMin), 4));
    const I cy1 = L::ShiftRight(L::Sub(syMax, eight), 4);
    const I noCentre = L::Or(L::CmpGt(cx0, cx1), L::CmpGt(cy0, cy1));
    // At most four centres: spans clamped to 4 keep the product in 16 bits.
    const I four = L::Set1(4), one = L::Set1(1);
    const I w = L::Add(L::Min(L::Sub(cx1, cx0), four), one);
    const I h = L::Add(L::Min(L::Sub(cy1, cy0), four), one);
    const I centres = L::MulLow16(w, h);
    const I fewer = L::CmpGt(L::Set1(5), centres);
    const I hit = FewCentresHit<L>(X0, Y0, X1, Y1, X2, Y2, positive, cx0, cy0, w, centres);

    constexpr int kAll = (1 << L::kLanes) - 1;
    const int skip = L::Signs(L::Or(culled, L::And(inRange, outside)));
    const int bad = L::Signs(inRange) ^ kAll;
    const int empty = L::Signs(L::Or(L::Or(wrongSign, noCentre), L::AndNot(hit, fewer)));
    const int drawn = ~skip & ~bad & kAll;
    const int check = drawn & ~L::Signs(narrow);
    out->drawn |= drawn << first;
    out->scalar |= (~L::Signs(culled) & bad & kAll) << first;
    out->check |= check << first;
    out->rows |= (drawn & ~check & ~empty) << first;
    L::Store(out->top + first, cy0);
    L::Store(out->bottom + first, cy1);
    L::Store(out->area + first, area);
    L::Store(out->xmin + first, xmin);
    L::Store(out->xmax + first, xmax);
}
