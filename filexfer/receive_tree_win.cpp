// The receive window's tree control: filled from the model, kept in step
// with it, and the clicks and keys that tick files.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/ui_port.h"
#include "filexfer/filexfer_ids.h"
#include "filexfer/receive_view.h"
#include "filexfer/receive_window_win.h"

namespace {

HTREEITEM handle_of(const TreeItem* item) { return item ? static_cast<HTREEITEM>(item->handle) : nullptr; }

// The control holds only what has been opened: a folder's children go in
// when it is first expanded, so a list of any size costs the control little.
constexpr size_t EXPAND_ALL_ITEMS = 5000;  // what one "expand all" may put in
constexpr size_t EXPAND_ALL_DEPTH = 64;
constexpr size_t FILL_SLICE = 500;  // inserts between two looks at the window's messages

// The model's names are UTF-8: the control gets them wide, so that a name
// the code page lacks shows its own letters.
std::wstring wide_label(const TreeItem* item) {
  const char* label = tree_label(item);
  const int n = MultiByteToWideChar(CP_UTF8, 0, label, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, label, -1, &wide[0], n);
  return wide;
}

void insert_one(ReceiveWindow* w, TreeItem* item, HTREEITEM parent) {
  std::wstring label = wide_label(item);
  label.push_back(L'\0');
  TVINSERTSTRUCTW insert;
  ZeroMemory(&insert, sizeof insert);
  insert.hParent = parent ? parent : TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
  insert.item.pszText = &label[0];
  insert.item.iImage = item->image;
  insert.item.iSelectedImage = item->image;
  insert.item.cChildren = item->children.empty() ? 0 : 1;
  insert.item.lParam = reinterpret_cast<LPARAM>(item);
  item->handle = reinterpret_cast<void*>(SendMessageW(w->tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  item->image_shown = item->image;
  item->filled = false;
}

// Puts a folder's children into the control (once); the window's messages
// are served between slices. Returns how many went in.
size_t fill_children(ReceiveWindow* w, TreeItem* item) {
  if (item->filled || !item->handle) return 0;
  item->filled = true;
  w->filling += 1;
  size_t done = 0;
  for (size_t i = 0; i < item->children.size() && !w->closing; ++i) {
    insert_one(w, item->children[i], handle_of(item));
    if (++done % FILL_SLICE == 0) ui_pump();
  }
  w->filling -= 1;
  return done;
}

// The items the control shows, parents before children.
template <typename Visit>
void each_shown(TreeItem* top, Visit visit) {
  std::vector<TreeItem*> stack{top};
  while (!stack.empty()) {
    TreeItem* item = stack.back();
    stack.pop_back();
    if (!item->handle) continue;
    visit(item);
    if (item->filled)
      for (TreeItem* child : item->children) stack.push_back(child);
  }
}

void show_images(HWND tree, TreeItem* top) {
  each_shown(top, [tree](TreeItem* item) {
    if (item->image == item->image_shown) return;
    TVITEMA change;
    ZeroMemory(&change, sizeof change);
    change.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    change.hItem = handle_of(item);
    change.iImage = item->image;
    change.iSelectedImage = item->image;
    SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&change));
    item->image_shown = item->image;
  });
}

void expand_all(ReceiveWindow* w, TreeItem* top, bool expand) {
  struct At {
    TreeItem* item;
    size_t depth;
  };
  std::vector<At> stack{At{top, 0}};
  std::vector<TreeItem*> opened;
  size_t added = 0;
  while (!stack.empty()) {
    const At at = stack.back();
    stack.pop_back();
    TreeItem* item = at.item;
    if (item->children.empty() || !item->handle) continue;
    if (expand) {
      if (added >= EXPAND_ALL_ITEMS || at.depth >= EXPAND_ALL_DEPTH) continue;
      added += fill_children(w, item);
    } else if (!item->filled) {
      continue;
    }
    opened.push_back(item);
    // The first folders are opened first: what is on top of the list is what is seen.
    for (auto it = item->children.rbegin(); it != item->children.rend(); ++it) stack.push_back(At{*it, at.depth + 1});
  }
  // Children before their parents, as the control folds them.
  for (auto it = opened.rbegin(); it != opened.rend(); ++it)
    SendMessageA(w->tree, TVM_EXPAND, expand ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(handle_of(*it)));
}

// The item under a point of the tree's client area, and where on it.
TreeItem* hit(ReceiveWindow* w, POINT at, UINT* flags) {
  TVHITTESTINFO test;
  ZeroMemory(&test, sizeof test);
  test.pt = at;
  SendMessageA(w->tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&test));
  *flags = test.flags;
  return tree_control_item(w, test.hItem);
}

POINT mouse_in_tree(HWND tree) {
  POINT at;
  // NMHDR carries no mouse position, so the cursor is read at the time of handling.
  GetCursorPos(&at);
  ScreenToClient(tree, &at);
  return at;
}

// The List button's enabled state is the flag: receive_list disables it just before the request
// goes out.
bool list_pending(ReceiveWindow* w) { return IsWindowEnabled(GetDlgItem(w->dialog, IDC_RECV_LIST)) != FALSE; }

bool on_click(ReceiveWindow* w, bool right) {
  // Until the list is requested, a click in the tree stands for List Files.
  if (list_pending(w)) {
    receive_attended(w);
    receive_fetch_list(w);
    return true;
  }
  UINT flags = 0;
  TreeItem* item = hit(w, mouse_in_tree(w->tree), &flags);
  if (!item) return false;
  if (right) {
    // Left clicks that tick an item do not reach the control and so do not select it; a right
    // click on the icon picks the subtree that receive_copy starts from.
    if (flags & TVHT_ONITEMICON) tree_control_select(w, item);
    return true;
  }
  if (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) {
    toggle_mark(&w->state, item);
    return true;
  }
  // Anything else, such as the expand button, is left to the control's own handling.
  return false;
}

bool on_key(ReceiveWindow* w, WORD key) {
  // F12 comes before the list check, so here it neither fetches the list nor stops the ringing.
  if (key == VK_F12) {
    call_dump(w->dialog, w->state.call);
    return true;
  }
  if (list_pending(w)) {
    receive_attended(w);
    receive_fetch_list(w);
    return true;
  }
  if (key == VK_SPACE) {
    if (TreeItem* item = tree_control_selected(w)) toggle_mark(&w->state, item);
    return true;
  }
  return false;
}

}  // namespace

void tree_control_fill(ReceiveWindow* w) {
  SendMessageA(w->tree, WM_SETREDRAW, FALSE, 0);
  SendMessageA(w->tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  if (TreeItem* root = w->state.tree.root) {
    insert_one(w, root, nullptr);
    fill_children(w, root);
  }
  SendMessageA(w->tree, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(w->tree, nullptr, TRUE);
}

void tree_control_expand(ReceiveWindow* w, TreeItem* item, bool expand) {
  SendMessageA(w->tree, WM_SETREDRAW, FALSE, 0);
  expand_all(w, item, expand);
  SendMessageA(w->tree, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(w->tree, nullptr, TRUE);
}

TreeItem* tree_control_item(ReceiveWindow* w, HTREEITEM handle) {
  if (!handle) return nullptr;
  TVITEMA item;
  ZeroMemory(&item, sizeof item);
  item.mask = TVIF_PARAM;
  item.hItem = handle;
  if (!SendMessageA(w->tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<TreeItem*>(item.lParam);
}

TreeItem* tree_control_selected(ReceiveWindow* w) {
  HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageA(w->tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  return tree_control_item(w, caret);
}

void tree_control_select(ReceiveWindow* w, TreeItem* item) {
  SendMessageA(w->tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(handle_of(item)));
}

bool tree_control_notify(ReceiveWindow* w, NMHDR* header, LRESULT* result) {
  *result = 0;
  switch (header->code) {
    case NM_CLICK:
    case NM_RCLICK:
      if (!on_click(w, header->code == NM_RCLICK)) return false;
      *result = 1;  // the click is not passed on to the control
      return true;
    case TVN_KEYDOWN:
      if (!on_key(w, reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey)) return false;
      *result = 1;
      return true;
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW: {
      NMTREEVIEWA* change = reinterpret_cast<NMTREEVIEWA*>(header);
      if (change->action & TVE_EXPAND) {
        if (TreeItem* item = reinterpret_cast<TreeItem*>(change->itemNew.lParam)) fill_children(w, item);
      }
      return true;
    }
    case NM_CUSTOMDRAW:
      tree_control_hover(w);
      *result = CDRF_DODEFAULT;
      return true;
  }
  return false;
}

void tree_control_hover(ReceiveWindow* w) {
  UINT flags = 0;
  TreeItem* item = hit(w, mouse_in_tree(w->tree), &flags);
  if (!item || !(flags & TVHT_ONITEM)) return;
  const uint32_t entry = tree_entry(item);
  if (item->children.empty() && entry != 0 && entry < w->state.sizes.size())
    set_window_textf(GetDlgItem(w->dialog, IDC_RECV_STATUS), "%10llu bytes  ",
                     static_cast<unsigned long long>(w->state.sizes[entry]));
  else
    SetDlgItemTextA(w->dialog, IDC_RECV_STATUS, "");
}

void receive_view_item_deleted(UiWindow window, TreeItem* item) {
  ReceiveWindow* w = receive_window(static_cast<HWND>(window));
  if (!w || !item->handle) return;
  // Deleting a control item takes its children along. The cleared handle makes a second call do
  // nothing.
  SendMessageA(w->tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(handle_of(item)));
  item->handle = nullptr;
}

void receive_view_tree_paint(UiWindow window, TreePaint paint) {
  ReceiveWindow* w = receive_window(static_cast<HWND>(window));
  if (!w) return;
  SendMessageA(w->tree, WM_SETREDRAW, paint == TREE_PAINT_OFF ? FALSE : TRUE, 0);
  if (paint == TREE_PAINT_OFF) return;
  RedrawWindow(w->tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (paint == TREE_PAINT_NOW) SendMessageA(w->tree, WM_SETREDRAW, FALSE, 0);
}

void receive_view_images(UiWindow window, ReceiveTree* tree) {
  ReceiveWindow* w = receive_window(static_cast<HWND>(window));
  if (w && tree->root) show_images(w->tree, tree->root);
}
