/*
 * Keeps the entries in a vector, each paired with a running id, and shows them to the view through
 * roles. Appends, removals and clears are wrapped in Qt's begin/end notifications, and in-place
 * edits emit dataChanged, so bound views stay in step. FMarked is the highlighted row and is
 * shifted as rows are removed. Ids come from FNextId, which never goes back, so an id found by
 * IndexOfId names only the entry it was given to, even after Clear.
 */
#include "app/PlaylistModel.h"

namespace vemro {

// Example: "Song" with "" gives "Song"; "Song" with "Ann" gives "Song - Ann".
std::string CaptionOf(const std::string& Title, const std::string& Artist) {
  return Artist.empty() ? Title : Title + " - " + Artist;
}

TPlaylistModel::TPlaylistModel(QObject* Parent) : QAbstractListModel(Parent) {}

// A flat list: only the invisible root has rows, and any valid parent reports zero.
int TPlaylistModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : Count();
}

// Out-of-range rows and unknown roles give an empty QVariant; DisplayRole and CaptionRole both
// give the caption.
QVariant TPlaylistModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || !Designates(Index.row())) return {};
  const TPlaylistItem& Item = FItems[static_cast<size_t>(Index.row())].Entry;
  const bool Marked = Index.row() == FMarked;
  switch (Role) {
    case NumberRole: return Index.row() + 1;
    case Qt::DisplayRole:
    case CaptionRole: return QString::fromStdString(Item.Caption);
    case TitleRole: return QString::fromStdString(Item.Title);
    case ArtistRole: return QString::fromStdString(Item.Artist);
    case PathRole: return QString::fromStdString(Item.Path);
    case MarkerRole: return Marked ? 1 : 0;
    case HeightRole: return Marked ? kHighlightedHeight : kHeight;
    default: return {};
  }
}

// The names QML binds to; ArtistRole is exposed as "songer".
QHash<int, QByteArray> TPlaylistModel::roleNames() const {
  return {{NumberRole, "lno"},       {CaptionRole, "caption"}, {TitleRole, "title"},
          {ArtistRole, "songer"},    {PathRole, "path"},       {MarkerRole, "marker"},
          {HeightRole, "itemHeight"}};
}

// A linear scan; -1 when no item carries Id.
int32_t TPlaylistModel::IndexOfId(uint64_t Id) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (FItems[static_cast<size_t>(I)].Id == Id) return I;
  return -1;
}

std::vector<TPlaylistItem> TPlaylistModel::Entries() const {
  std::vector<TPlaylistItem> Entries;
  Entries.reserve(FItems.size());
  for (const TItem& Item : FItems) Entries.push_back(Item.Entry);
  return Entries;
}

void TPlaylistModel::AddListEntry(const std::string& Title, const std::string& Artist,
                                  const std::string& Path) {
  Append({{CaptionOf(Title, Artist), Title, Artist, Path}});
}

// Returning on empty input keeps beginInsertRows from getting last < first. Example: with 3 rows
// and 2 entries, rows 3 to 4 are announced. Any Caption passed in is overwritten.
void TPlaylistModel::Append(std::vector<TPlaylistItem> Entries) {
  if (Entries.empty()) return;
  beginInsertRows({}, Count(), Count() + static_cast<int>(Entries.size()) - 1);
  FItems.reserve(FItems.size() + Entries.size());
  for (TPlaylistItem& Entry : Entries) {
    Entry.Caption = CaptionOf(Entry.Title, Entry.Artist);
    FItems.push_back({FNextId++, std::move(Entry)});
  }
  endInsertRows();
}

void TPlaylistModel::Remove(int32_t Index) {
  if (!Designates(Index)) return;
  beginRemoveRows({}, Index, Index);
  FItems.erase(FItems.begin() + Index);
  // Keeps the mark on the same entry: with row 5 marked, removing row 2 moves it to 4; removing
  // the marked row clears it.
  if (FMarked == Index) FMarked = -1;
  else if (FMarked > Index) --FMarked;
  endRemoveRows();
  // The numbers below the removed row moved up by one.
  if (Index < Count()) emit dataChanged(index(Index), index(Count() - 1), {NumberRole});
}

// A model reset instead of a row removal; FNextId is kept, so old ids never match new entries.
void TPlaylistModel::Clear() {
  if (FItems.empty()) return;
  beginResetModel();
  FItems.clear();
  FMarked = -1;
  endResetModel();
}

// An out-of-range Index clears the mark. Both rows are notified because height changes with the
// marker; an unchanged mark emits nothing.
void TPlaylistModel::HighlightEntry(int32_t Index) {
  const int32_t Old = FMarked;
  FMarked = Designates(Index) ? Index : -1;
  if (Old == FMarked) return;
  if (Old >= 0) Changed(Old, {MarkerRole, HeightRole});
  if (FMarked >= 0) Changed(FMarked, {MarkerRole, HeightRole});
}

void TPlaylistModel::SetPath(int32_t Index, const std::string& Path) {
  if (!Designates(Index)) return;
  FItems[static_cast<size_t>(Index)].Entry.Path = Path;
  Changed(Index, {PathRole});
}

void TPlaylistModel::Changed(int32_t Index, const QList<int>& Roles) {
  const QModelIndex At = index(Index);
  emit dataChanged(At, At, Roles);
}

}  // namespace vemro
