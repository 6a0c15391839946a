#include "ui/UICanvas.h"

#include <algorithm>

#include "assembly/CanvasMatching.h"
#include "assembly/CompositionAdjustment.h"
#include "base/PluginGlobals.h"
#include "base/TException.h"
#include "base/TProgressIndicator.h"
#include "model/CanvasState.h"
#include "model/CompositionFile.h"
#include "model/MXPiece.h"
#include "model/TPiece.h"
#include "perspective/CanvasPerspective.h"
#include "ui/CanvasHistory.h"
#include "ui/DialogContext.h"
#include "ui/Lightbox.h"
#include "ui/Navigator.h"
#include "ui/PixelDisplay.h"
#include "ui/ScrollControls.h"
#include "ui/ToolGeometry.h"

namespace vl {

namespace {

// The pieces of both former lists, each given to one entry at most: two
// pieces of the same name both find their place.
class PiecePool {
public:
    PiecePool(const HostVector<TPiece*>& placed, const HostVector<TPiece*>& lightbox) {
        pieces_.reserve(placed.size() + lightbox.size());
        pieces_.insert(pieces_.end(), placed.begin(), placed.end());
        pieces_.insert(pieces_.end(), lightbox.begin(), lightbox.end());
        taken_.assign(pieces_.size(), false);
    }

    // The first untaken piece of that name, marked taken; null for none.
    TPiece* Take(const char* name) {
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            if (!taken_[i] && SameName(pieces_[i]->GetName(), name)) {
                taken_[i] = true;
                return pieces_[i];
            }
        }
        return nullptr;
    }
    // The first piece of that name, taken or not; null for a null name.
    TPiece* Find(const char* name) const {
        if (!name) return nullptr;
        for (TPiece* piece : pieces_)
            if (SameName(piece->GetName(), name)) return piece;
        return nullptr;
    }
    // The pieces no entry named, in their former order.
    void AppendUntaken(HostVector<TPiece*>& list) const {
        for (std::size_t i = 0; i < pieces_.size(); ++i)
            if (!taken_[i]) list.push_back(pieces_[i]);
    }

private:
    HostVector<TPiece*> pieces_;
    HostVector<bool> taken_;
};

// Pieces to fit in the view: an average piece takes a third of it.
constexpr double kFitFraction = 1.0 / 3.0;
// Pieces this close (in pixels at zoom 1) to where they were saved have not
// moved: rescaling by a zoom and back leaves them within it.
constexpr double kSavedTolerance = 0.5;
// A composition brought into view keeps this far from the view's edges.
constexpr int32_t kInViewMargin = 8;
// The Alt highlight's redisplay reaches this far beyond the pieces.
constexpr int32_t kHighlightMargin = 2;
// Outlines of pieces.
constexpr uint16_t kFull = 65535;
// The kept perspective arrangement is reused while the flat one differs
// from the kept flat one by less than this fraction of the first piece's
// width.
constexpr double kArrangementTolerance = 0.1;
// An arrangement within this of another (canvas units at view scale 1) is
// the same one: no move of a piece is that small.
constexpr double kUnchangedTolerance = 1e-3;
// A placement by matching that links the new photo to this many placed ones
// closes a loop: the whole composition is adjusted after it.
constexpr int32_t kLinksToAdjust = 2;
// Room for the status line's account of an adjustment.
constexpr std::size_t kStatusNoteCapacity = 256;
constexpr char kResetImagesKey[] =
    "$$$/CorvanePlugin/Shared/Vistaloom/Status/UI/ResetImgs=Resetting images...";

// A drawer for item: the one of the current draw callback, else one made
// for the item's window and released at the end of the scope.
class ScopedDrawer {
public:
    ScopedDrawer(const DialogItem& item, VLDMDrawerRef current) : drawer_(current) {
        if (drawer_ != nullptr) return;
        VLDMWindowRef window = nullptr;
        CheckHost(Dlg().item->GetWindow(item.Ref(), &window));
        CheckHost(Dlg().drawer->CreateForWindow(window, &drawer_));
        owned_ = true;
    }
    ~ScopedDrawer() {
        if (owned_) Dlg().drawer->Release(drawer_);
    }
    ScopedDrawer(const ScopedDrawer&) = delete;
    ScopedDrawer& operator=(const ScopedDrawer&) = delete;

    VLDMDrawerRef Get() const { return drawer_; }
    void* Port() const {
        VLDMPlatformPort port = nullptr;
        CheckHost(Dlg().drawer->GetPlatformPort(drawer_, &port));
        return port;
    }

private:
    VLDMDrawerRef drawer_;
    bool owned_ = false;
};

// The view without its outermost pixel on every side rect touches: the
// item's frame is drawn there.
IntRect InsideFrame(const IntRect& rect, const IntRect& view) {
    IntRect r = rect.Intersect(view);
    if (r.left <= view.left) r.left = view.left + 1;
    if (r.top <= view.top) r.top = view.top + 1;
    if (r.right >= view.right) r.right = view.right - 1;
    if (r.bottom >= view.bottom) r.bottom = view.bottom - 1;
    return r;
}

}  // namespace

UICanvas::UICanvas(int32_t width, int32_t height, PluginGlobals* globals, int32_t itemId)
    : ToolCanvas(width, height),
      globals_(globals),
      itemId_(itemId),
      history_(new CanvasHistory()),
      display_(new UIDisplay()),
      pairMatches_(new TPairMatches()) {
    display_->width = width;
    display_->height = height;
    if (globals) photoPixels_.emplace(*globals);
}

const FullSizePixels* UICanvas::PhotoPixels() const {
    return photoPixels_ ? &*photoPixels_ : nullptr;
}

UICanvas::~UICanvas() {}

UICanvas::Batch::Batch(UICanvas& canvas) : canvas_(canvas) {
    ++canvas_.batchDepth_;
}

UICanvas::Batch::~Batch() {
    // Left by an exception: what waited is dropped.
    if (open_ && --canvas_.batchDepth_ == 0) canvas_.DropHeld();
}

void UICanvas::Batch::Finish() {
    if (!open_) return;
    open_ = false;
    if (--canvas_.batchDepth_ > 0) return;
    const IntRect area = canvas_.heldArea_;
    const bool show = canvas_.heldShow_;
    const HeldNotice notice = canvas_.heldNotice_;
    canvas_.DropHeld();
    if (!area.IsEmpty()) canvas_.Render(area, show);
    if (notice == HeldNotice::kPieces)
        canvas_.PiecesChanged();
    else if (notice == HeldNotice::kComposition)
        canvas_.CompositionChanged();
}

void UICanvas::DropHeld() {
    heldArea_ = IntRect{};
    heldShow_ = false;
    heldNotice_ = HeldNotice::kNone;
}

void UICanvas::Render(const IntRect& area, bool show, TProgressIndicator* progress) {
    if (batchDepth_ == 0) {
        ToolCanvas::Render(area, show, progress);
        return;
    }
    heldArea_ = heldArea_.Union(area.Intersect(GetViewRect()));
    heldShow_ = heldShow_ || show;
}

bool UICanvas::HasDialog() const {
    return static_cast<bool>(WorkAreaItem(globals_));
}

DialogItem UICanvas::GetDialogItem(int32_t id) const {
    const DialogItem workArea = WorkAreaItem(globals_);
    if (!workArea) return DialogItem();
    return id == kWorkAreaItem ? workArea : workArea.Sibling(id);
}

// Display.

void UICanvas::SetViewRect(const IntRect& rect) {
    TCanvas::SetViewRect(rect);
    updateRect_ = GetViewRect();
    display_->Resize(Width(), Height());
    CompositionChanged();
}

void UICanvas::Show(const IntRect& source, const IntRect&) {
    Refresh(source);
}

void UICanvas::Refresh(const IntRect& rect) {
    const DialogItem item = GetItem();
    if (item) {
        const IntRect part = InsideFrame(rect, GetViewRect());
        if (!part.IsEmpty()) {
            ScopedDrawer drawer(item, drawer_);
            DisplayPixels(*this, *display_, part, drawer.Port());
        }
    }
    updateRect_ = GetViewRect();
}

void UICanvas::SetDisplayRect(const IntRect& rect) {
    updateRect_ = rect;
    const DialogItem item = GetItem();
    if (!item) return;
    item.Invalidate(&rect);
    item.Update();
}

bool UICanvas::IsControlDown() const {
    return HasDialog() && ModifierHeld(vlDMModCtrl);
}
bool UICanvas::IsShiftDown() const {
    return HasDialog() && ModifierHeld(vlDMModShift);
}
bool UICanvas::IsAltDown() const {
    return HasDialog() && ModifierHeld(vlDMModAlt);
}

void UICanvas::FramePolygon(const IntPoint (&corners)[4], OutlineColour colour) const {
    const DialogItem item = GetItem();
    if (!item) return;
    ScopedDrawer drawer(item, drawer_);
    if (colour == OutlineColour::Cyan)
        CheckHost(Dlg().drawer->SetColorRGB(drawer.Get(), 0, kFull, kFull));
    else
        CheckHost(Dlg().drawer->SetColorIndex(drawer.Get(), vlDMColorRed));
    VLHostPoint points[4];
    for (int k = 0; k < 4; ++k) points[k] = {corners[k].x, corners[k].y};
    CheckHost(Dlg().drawer->FramePolygon(drawer.Get(), points, 4));
}

void UICanvas::DrawOutline(const TPiece& piece) {
    IntPoint corners[4];
    for (int k = 0; k < 4; ++k) corners[k] = piece.GetCorner(k).Rounded();
    const bool vanishing = GetMode() == kModePerspective && piece.IsVanishingPoint();
    FramePolygon(corners, vanishing ? OutlineColour::Cyan : OutlineColour::Red);
}

void UICanvas::DrawOverlay() {
    if (const TPiece* selected = GetSelectedPiece(); selected != nullptr && !IsDragging())
        DrawOutline(*selected);
}

void UICanvas::HighlightAt(IntPoint point) {
    const int32_t previousSelection = GetSelectedIndex();
    PickPieceAt(point, false);
    const int32_t found = GetSelectedIndex();
    SetSelectedIndex(previousSelection);
    if (found == highlighted_) return;
    IntRect area;
    if (highlighted_ >= 0 && highlighted_ < CountPieces()) area = GetPiece(highlighted_)->GetBounds();
    if (found >= 0) area = area.Union(GetPiece(found)->GetBounds());
    highlighted_ = found;
    SetDisplayRect(area.Inset(-kHighlightMargin, -kHighlightMargin));
}

void UICanvas::DrawHighlight() {
    if (highlighted_ >= 0 && highlighted_ < CountPieces()) DrawOutline(*GetPiece(highlighted_));
}

void UICanvas::ClearHighlight() {
    highlighted_ = -1;
    SetDisplayRect(GetViewRect());
}

void UICanvas::SetDimmed(bool on) {
    if (on) {
        if (!display_->IsDimmed()) display_->Dim();
    } else {
        display_->Undim();
    }
    RedrawRect(GetViewRect());
}

bool UICanvas::IsDimmed() const {
    return display_->IsDimmed();
}

// Zoom.

void UICanvas::ScaleAllPieces(double from, double to) {
    if (from == to) return;
    const double ratio = to / from;
    TCanvas::SetViewScale(to);
    for (TPiece* piece : lists_.Lightbox()) piece->Scale(ratio, true);
}

void UICanvas::SetViewScale(double scale) {
    if (scale == GetViewScale()) return;
    ScaleAllPieces(GetViewScale(), scale);
    IntPoint offset;
    ClampViewOffset(offset);
    if (offset != IntPoint{}) MovePieces(offset);
    RedrawRect(GetViewRect());
    CompositionChanged();
}

void UICanvas::FitZoom() {
    const int32_t total = CountPieces() + CountLightbox();
    if (total == 0) return;
    DoublePoint sum;
    for (int32_t i = 0; i < CountPieces(); ++i) {
        const IntRect b = GetPiece(i)->GetBounds();
        sum += DoublePoint(b.Width(), b.Height());
    }
    for (const TPiece* piece : lists_.Lightbox()) {
        const IntRect b = piece->GetBounds();
        sum += DoublePoint(b.Width(), b.Height());
    }
    const DoublePoint average = sum / total / GetViewScale();
    const DoublePoint target = DoublePoint(Width(), Height()) * kFitFraction;
    const double r = std::min(target.x / average.x, target.y / average.y);
    if (r >= 1.0) return;
    const double zoom = kZoomMax - TruncateToInt((1.0 - r) * 8.0) * kZoomStep;
    SetViewScale(std::max(zoom, kZoomMin));
}

void UICanvas::BringCompositionIntoView() {
    if (CountPieces() == 0) return;
    const IntRect room = GetViewRect().Inset(kInViewMargin, kInViewMargin);
    const IntRect bounds = GetPiecesBounds();
    if (room.Contains(bounds)) return;
    // The composition's size follows the zoom.
    const double zoom = GetViewScale();
    const double fit = zoom * std::min(static_cast<double>(room.Width()) / bounds.Width(),
                                       static_cast<double>(room.Height()) / bounds.Height());
    double target = zoom;
    while (target > kZoomMin && target > fit) target -= kZoomStep;
    ScaleAllPieces(zoom, target);
    CenterPieces();
    RedrawRect(GetViewRect());
    CompositionChanged();
    // The view belongs to the placement just recorded: undo and redo come
    // back to it as it is shown.
    if (historyEnabled_) history_->Amend(CanvasState(*this));
}

// Notifications.

void UICanvas::CompositionChanged() {
    if (batchDepth_ > 0) {
        HoldNotice(HeldNotice::kComposition);
        return;
    }
    if (!HasDialog()) return;
    if (Navigator* navigator = NavigatorOf(globals_)) navigator->Update();
    UpdateScrollbars(*this);
}

void UICanvas::PiecesChanged() {
    if (batchDepth_ > 0) {
        HoldNotice(HeldNotice::kPieces);
        return;
    }
    CompositionChanged();
    RecordHistory();
}

void UICanvas::RefreshStripAndNavigator() {
    Lightbox* strip = StripOf(globals_);
    Navigator* navigator = NavigatorOf(globals_);
    if (strip != nullptr) strip->SyncWith(*this);
    if (navigator != nullptr) {
        navigator->Clear();
        navigator->Update();
    }
    if (strip != nullptr) {
        strip->UpdateScrollButtons();
        strip->RedrawRect(strip->GetViewRect());
    }
    RedrawRect(GetViewRect());
    CompositionChanged();
}

// The two lists.

void UICanvas::ReturnPiece(TPiece& piece) {
    MoveToLightbox(piece);
    PiecesChanged();
}

void UICanvas::ReturnToLightbox(const char* name) {
    if (TPiece* piece = FindPiece(name)) ReturnPiece(*piece);
}

void UICanvas::TakeFromLightbox(const char* name) {
    if (TPiece* piece = FindInStrip(name)) PlaceFromLightbox(*piece, true);
}

void UICanvas::ReturnAll() {
    SetSelectedIndex(-1);
    while (CountPieces() > 0) ReturnPiece(*GetPiece(0));
}

void UICanvas::SyncWith(UICanvas& other) {
    for (int32_t i = 0; i < CountPieces();) {
        TPiece* piece = GetPiece(i);
        if (other.FindInStrip(piece->GetName()) != nullptr)
            ReturnPiece(*piece);
        else
            ++i;
    }
    for (int32_t i = 0; i < other.CountPieces(); ++i) {
        const char* name = other.GetPiece(i)->GetName();
        if (FindInStrip(name) != nullptr) TakeFromLightbox(name);
    }
}

void UICanvas::ResetPieces() {
    TProgressIndicator progress(kResetImagesKey, CountPieces());
    int32_t i = 0;
    try {
        for (; i < CountPieces(); ++i) {
            GetPiece(i)->Reset();
            progress.Step();
        }
    } catch (const TCancelException&) {
        // A reset left half-way would mix two arrangements; it is quick, so
        // an Escape only ends the progress bar and the rest is reset too.
        for (++i; i < CountPieces(); ++i) GetPiece(i)->Reset();
    }
    // Pieces already in the lightbox were scaled with every zoom; they go
    // back to their initial geometry too, so that zoom 1.0 fits them all.
    for (TPiece* piece : lists_.Lightbox()) piece->Reset();
    ReturnAll();
    TCanvas::SetViewScale(kZoomMax);
    RedrawRect(GetViewRect());
}

// History.

void UICanvas::RecordHistory() {
    if (historyEnabled_) history_->Record(CanvasState(*this));
}

bool UICanvas::CanUndo() const {
    return history_->CanUndo();
}
bool UICanvas::CanRedo() const {
    return history_->CanRedo();
}

bool UICanvas::Undo() {
    const CanvasState* state = history_->StepBack();
    if (state == nullptr) return false;
    ApplyState(*state);
    return true;
}

bool UICanvas::Redo() {
    const CanvasState* state = history_->StepForward();
    if (state == nullptr) return false;
    ApplyState(*state);
    return true;
}

// Mode switch.

void UICanvas::ChangeMode(int32_t mode) {
    if (mode == GetMode()) return;
    if (CountPieces() < 2) {
        SetMode(mode);
        return;
    }
    if (mode == kModeNormal) {
        LeaveForNormal();
        PiecesChanged();
        return;
    }
    const CanvasState current(*this);
    const double tolerance = kArrangementTolerance * GetPiece(0)->GetBounds().Width();
    if (perspectiveState_ && normalState_ && normalState_->NearlyEqual(current, tolerance)) {
        ApplyState(*perspectiveState_);
        SetMode(kModePerspective);
        KeepEntered(current);
        PiecesChanged();
        return;
    }
    CorrectionOutcome outcome;
    try {
        outcome = PerspectiveCorrectAll(*this, -1, &Matcher());
    } catch (const TCancelException&) {
        ApplyState(current);
        return;
    }
    if (outcome.corrected == 0 && outcome.notCorrected > 0) {
        // Nothing could be corrected: the composition stays as it was, in
        // normal mode, and the mode buttons say so.
        ApplyState(current);
        return;
    }
    SetMode(kModePerspective);
    // Pairs measured between flat placements are read again between the
    // corrected ones.
    pairMatches_->Clear();
    char account[kStatusNoteCapacity];
    PlacementReport::Describe(AdjustPlacements(), account, sizeof account);
    if (account[0] != 0) SetStatusNote(HostString(account));
    KeepEntered(current);
    PiecesChanged();
}

void UICanvas::KeepArrangementAsSaved() {
    savedState_.reset(new CanvasState(*this));
}

bool UICanvas::HasUnsavedArrangement() const {
    if (CountPieces() == 0) return false;
    return !savedState_ || !savedState_->NearlyEqual(CanvasState(*this), kSavedTolerance);
}

void UICanvas::KeepEntered(const CanvasState& before) {
    enteredFrom_.reset(new CanvasState(before));
    entered_.reset(new CanvasState(*this));
}

void UICanvas::LeaveForNormal() {
    // Leaving meets each piece with its link at the centre of their overlap,
    // where the correction may have moved it against the flat placement
    // (turned it, say): right after entering, with nothing changed since,
    // the arrangement perspective was entered from comes back instead.
    const bool unchanged =
        entered_ && enteredFrom_ && entered_->NearlyEqual(CanvasState(*this), kUnchangedTolerance);
    if (unchanged)
        ApplyState(*enteredFrom_);
    else
        LeavePerspective(*this);
    SetMode(kModeNormal);
    entered_.reset();
    enteredFrom_.reset();
}

void UICanvas::KeepStartArrangement() {
    if (GetMode() != kModePerspective) return;
    // The host's arrangement is what the user sees and what OK returns
    // unless they change it; without a vanishing-point piece it is no
    // perspective tree the tools could go on from, and stays flattened.
    const bool tree = IndexOfVanishingPoint() >= 0;
    perspectiveState_.reset(new CanvasState(*this));
    ChangeMode(kModeNormal);
    normalState_.reset(new CanvasState(*this));
    if (tree) ApplyState(*perspectiveState_);
}

void UICanvas::PlacePiecesFromRecords(MXPiece* records, int32_t count) {
    Batch batch(*this);
    // The piece each record placed; a record whose name another record took
    // first places nothing.
    HostVector<TPiece*> placedBy(static_cast<std::size_t>(count), nullptr);
    for (int32_t i = 0; i < count; ++i) {
        MXPiece& record = records[i];
        TPiece* piece = FindInStrip(record.Name().c_str());
        if (!piece) continue;
        // The corners are set while the piece is still in the lightbox list,
        // so that no failure can leave it in neither list.
        try {
            piece->SetCorners(record.corners);
        } catch (const TImageMappingException&) {
            for (int32_t j = 0; j < count; ++j)
                if (records[j].connectedTo == record.layerID) records[j].connectedTo = -1;
            record.connectedTo = -1;
        }
        PlaceFromLightbox(*piece, false);
        placedBy[static_cast<std::size_t>(i)] = piece;
    }

    SetMode(kModeNormal);
    for (int32_t i = 0; i < count; ++i) {
        TPiece* piece = placedBy[static_cast<std::size_t>(i)];
        if (!piece) continue;
        const MXPiece& record = records[i];
        if (record.connectedTo < 0) {
            ReturnToLightbox(piece->GetName());
            continue;
        }
        if (piece->IsWarped()) SetMode(kModePerspective);
        for (int32_t j = 0; j < count; ++j) {
            if (records[j].layerID != record.connectedTo) continue;
            const HostString targetName = records[j].Name();
            TPiece* target = FindPiece(targetName.c_str());
            if (!target) target = FindInStrip(targetName.c_str());
            if (target) piece->SetWarpTo(target);
            break;
        }
    }
    if (CountPieces() > 0) {
        CenterPieces();
        PiecesChanged();
    }
    batch.Finish();
}

// Composition file.

void UICanvas::WriteComposition(const char* path) {
    WriteCompositionFile(*this, path, globals_ ? globals_->imageScale : 1.0);
}

void UICanvas::ReadComposition(const char* path) {
    Batch batch(*this);
    ReadCompositionFile(*this, path, globals_ ? globals_->imageScale : 1.0);
    batch.Finish();
}

// Transfers between the strip and the work area.

void UICanvas::ReturnSelected() {
    dragging_ = false;
    TPiece* piece = GetSelectedPiece();
    if (piece == nullptr) return;
    piece->SetBilinear(true);
    ReturnPiece(*piece);
    SetSelectedIndex(-1);
}

void UICanvas::DropFromStrip(IntPoint point, UICanvas& strip) {
    const TPiece* thumbnail = strip.GetSelectedPiece();
    if (!strip.IsDragging() || thumbnail == nullptr) return;
    const char* name = thumbnail->GetName();
    const DoublePoint anchor = thumbnail->GetAnchor();
    TPiece* piece = FindInStrip(name);
    if (piece == nullptr) return;
    strip.ReturnSelected();
    const IntRect bounds = piece->GetBounds();
    piece->MoveTo(point - anchor.Times(DoublePoint(bounds.Width(), bounds.Height())).Rounded());
    if (GetSelectedPiece() != nullptr) Refresh(GetSelectedBounds().Inset(-kOutlineMargin, -kOutlineMargin));
    dragging_ = true;
    const bool recording = IsHistoryEnabled();
    SetHistoryEnabled(false);
    try {
        TakeFromLightbox(name);
    } catch (...) {
        SetHistoryEnabled(recording);
        dragging_ = false;
        throw;
    }
    SetHistoryEnabled(recording);
    SetSelectedIndex(CountPieces() - 1);
    MouseDown(point);
}

void UICanvas::AutoPlaceFromStrip(Lightbox& strip) {
    const TPiece* thumbnail = strip.GetSelectedPiece();
    if (thumbnail == nullptr) return;
    const char* name = thumbnail->GetName();
    TPiece* piece = FindInStrip(name);
    if (piece == nullptr) return;
    // The account of an earlier photo would mislead after a cancel.
    report_.Clear();
    const int32_t placed = CountPieces();
    MatchOutcome outcome;
    try {
        outcome = MatchToOthers(*this, *piece, Matcher());
    } catch (const TCancelException&) {
        return;
    }
    if (placed == 0) {
        piece->MoveTo(piece->GetBounds().CenteredOn(GetViewRect().Center()).TopLeft());
        report_.PlacedFirst(name);
    } else {
        report_.Matched(name, outcome);
        if (!outcome) return;
    }
    TakeFromLightbox(name);
    strip.ReturnSelected();
    // A photo that closes a loop (linked to two or more placed ones), and
    // the last photo of the strip, are when the composition as a whole can
    // be set right.
    if (outcome.links < kLinksToAdjust && !lists_.Lightbox().empty()) return;
    const CompositionAdjustment adjustment = AdjustPlacements();
    if (adjustment.Adjusted()) PiecesChanged();
    report_.Adjusted(adjustment);
}

CompositionAdjustment UICanvas::AdjustPlacements() {
    CompositionAdjustment adjustment;
    try {
        adjustment = AdjustComposition(*this, Matcher(), pairMatches_.get());
    } catch (const TCancelException&) {
        return CompositionAdjustment{};
    }
    return adjustment;
}

// Snapshots.

void UICanvas::ApplyState(const CanvasState& state) {
    const double zoom = GetViewScale();
    PiecePool pool(lists_.Placed(), lists_.Lightbox());
    const int32_t total = state.PlacedCount() + state.LightboxCount();

    // The new lists are built in full before any piece changes, so that the
    // canvas owns every piece exactly once whatever happens afterwards.
    HostVector<TPiece*> placed, lightbox;
    HostVector<const PieceState*> placedEntries, lightboxEntries;
    const std::size_t all = lists_.Placed().size() + lists_.Lightbox().size();
    placed.reserve(all);
    lightbox.reserve(all);
    for (int32_t i = 0; i < total; ++i) {
        const PieceState& entry = state.Entry(i);
        TPiece* piece = pool.Take(entry.name);
        if (!piece) continue;
        const bool isPlaced = i < state.PlacedCount();
        (isPlaced ? placed : lightbox).push_back(piece);
        (isPlaced ? placedEntries : lightboxEntries).push_back(&entry);
    }
    // Pieces the snapshot does not know stay unplaced rather than lost.
    pool.AppendUntaken(lightbox);
    lists_.Rearrange(placed, lightbox);

    for (std::size_t i = 0; i < placedEntries.size(); ++i)
        lists_.Placed()[i]->SetState(*placedEntries[i], pool.Find(placedEntries[i]->warpToName));
    for (std::size_t i = 0; i < lightboxEntries.size(); ++i)
        lists_.Lightbox()[i]->SetState(*lightboxEntries[i], pool.Find(lightboxEntries[i]->warpToName));

    SetMode(state.Mode());
    selectedIndex_ = state.SelectedIndex() < CountPieces() ? state.SelectedIndex() : -1;
    viewScale_ = state.ViewScale();
    if (zoom != viewScale_) SetViewScale(zoom);
    RefreshStripAndNavigator();
}

}  // namespace vl
