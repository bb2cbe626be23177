// Trees: the rooted structure of a graph that is a tree (TreeArrays, rooted
// at a centre found by peeling leaves, or at a node the user names), its
// records (ptree) and its drawing in three layouts (pltree).
#include "core/cmd.h"
#include "core/msg.h"
#include "core/params.h"
#include "core/shared.h"
#include "data/nvar.h"
#include "graph/gcmd.h"
#include "graph/gdata.h"
#include "plot/ps.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The rooted tree of one command; nodes and edges 1-based, 0 = none.
struct TreeArrays {
  // The arrays have n + 1 entries, but the index means an edge here and a node in the arrays
  // below; edge k and node k are unrelated.
  BookedVec<int> tree_end1, tree_end2;  // edge k: higher, lower end
  // Indexed by the child node. While tree_build reads the graph it briefly holds weights by edge
  // number instead.
  BookedVec<float> tree_w;              // weight of the edge to the parent
  // Parent, first child and next sibling; following tree_sib from tree_child until 0 lists the
  // children of a node.
  BookedVec<int> tree_par, tree_child, tree_sib;
  int tree_root = 0;
};
// Shared by the functions below: tree_build fills it, the commands read it, and tree_alloc(0)
// releases it.
TreeArrays tree;
// The last child of each node, so that appending costs O(1).
std::vector<int> tree_tail;

// Releases the old tree first, so n = 0 serves as the plain way to free it.
int tree_alloc(int n) {
  TreeArrays& t = tree;
  t.tree_end1.release();
  t.tree_end2.release();
  t.tree_w.release();
  t.tree_par.release();
  t.tree_child.release();
  t.tree_sib.release();
  t.tree_root = 0;
  // Swapping with an empty vector gives up the storage as well, which clear() need not do.
  std::vector<int>().swap(tree_tail);
  if (n <= 0) return 0;
  try {
    tree_tail.assign(static_cast<std::size_t>(n) + 1, 0);
  } catch (...) {
    return -1;
  }
  const std::size_t m = static_cast<std::size_t>(n) + 1;
  if (!t.tree_end1.resize(m) || !t.tree_end2.resize(m) || !t.tree_w.resize(m) ||
      !t.tree_par.resize(m) || !t.tree_child.resize(m) || !t.tree_sib.resize(m)) {
    // Some arrays may already have been sized; the nested call frees them, so a failure leaves no
    // half-built tree.
    tree_alloc(0);
    return -1;
  }
  return 0;
}

// Gives 0 when the user named no root, so the peeled centre stays, a node number from 1 when the
// id was found, and -1 when it was not.
int tree_findroot() {
  if (par.rt <= 0) return 0;
  int i = gdd_index(par.rt);
  if (i < 0) {
    msg_print("Error: root node %d not available.\n", par.rt);
    return -1;
  }
  return i + 1;
}

// Releasing here lets callers return the result directly, whether or not the arrays were already
// filled.
int not_a_tree() {
  tree_alloc(0);
  msg_print("Error: current graph is not a tree.\n");
  return -1;
}

// Appends c at the end of p's child list.
void append_child(int p, int c) {
  TreeArrays& t = tree;
  // c becomes the end of a list, so a link left from an earlier position must not survive.
  t.tree_sib[static_cast<std::size_t>(c)] = 0;
  int k = tree_tail[static_cast<std::size_t>(p)];
  if (k == 0) t.tree_child[static_cast<std::size_t>(p)] = c;
  else t.tree_sib[static_cast<std::size_t>(k)] = c;
  tree_tail[static_cast<std::size_t>(p)] = c;
}

// Takes c out of p's list and keeps tree_tail in step, so that append_child can still be used on
// p. In the list 4, 7, 9, removing 9 moves the tail to 4's successor 7.
void unlink_child(int p, int c) {
  TreeArrays& t = tree;
  int k = t.tree_child[static_cast<std::size_t>(p)];
  if (k == c) {
    t.tree_child[static_cast<std::size_t>(p)] = t.tree_sib[static_cast<std::size_t>(c)];
    // No node precedes the first child, so if c was also the last one the tail becomes 0, the mark
    // of an empty list.
    k = 0;
  } else {
    while (k != 0 && t.tree_sib[static_cast<std::size_t>(k)] != c) k = t.tree_sib[static_cast<std::size_t>(k)];
    if (k != 0) t.tree_sib[static_cast<std::size_t>(k)] = t.tree_sib[static_cast<std::size_t>(c)];
  }
  if (tree_tail[static_cast<std::size_t>(p)] == c) tree_tail[static_cast<std::size_t>(p)] = k;
  t.tree_sib[static_cast<std::size_t>(c)] = 0;
}

// Reads the edges, peels leaves until a centre remains, and then turns the tree to root r if r >
// 0. Returns 0, or -1 after a message. The adjacency arrays are only read, and the result stays in
// tree until the caller frees it.
int tree_build(int r) {
  const int n = GD_NP, g = par.gn;
  if (g < 1 || n < 1) return not_a_tree();
  const std::size_t gi = static_cast<std::size_t>(g - 1);
  // A tree of n nodes has n - 1 edges, so most other graphs can be turned away before anything is
  // allocated.
  if (GD_NE[gi] + 1 != n || GD_NL[gi] > 0) return not_a_tree();
  if (tree_alloc(n) != 0) {
    err_report(ERR_NOMEM, 1);
    return -1;
  }
  TreeArrays& t = tree;
  std::vector<int> deg(static_cast<std::size_t>(n) + 1, 0);
  int m = 0;
  auto add = [&](int i, int j, double v) {
    if (m >= n - 1) {
      // Setting m to n stops the reading loops, whose conditions ask for m < n, and fails the
      // count test after them.
      m = n;  // one edge too many
      return;
    }
    m++;
    t.tree_end1[static_cast<std::size_t>(m)] = i;
    t.tree_end2[static_cast<std::size_t>(m)] = j;
    t.tree_w[static_cast<std::size_t>(m)] = static_cast<float>(v);
    deg[static_cast<std::size_t>(i)]++;
    deg[static_cast<std::size_t>(j)]++;
  };
  // The edges (i, j), j < i, i ascending, then j ascending; edge lists
  // are read in their sorted adjacency lists.
  for (int i = 2; i <= n && m < n; i++) {
    if (GD_TYP == 1) {
      const std::size_t ii = static_cast<std::size_t>(i - 1);
      std::int64_t b = GD_FPO[ii], e = b + GD_FPN[ii];
      while (b < e && m < n) {
        // Entries for the same neighbour form a run; it is read as a whole, giving at most one
        // edge per pair.
        std::int64_t rr = gdd_runend(i - 1, b);
        int j = GD_FP[static_cast<std::size_t>(b)];
        // The list is sorted, so the remaining neighbours are not lower than i. Stopping here
        // takes an edge from its higher end only.
        if (j >= i - 1) break;
        double v = gdd_runvalue(i - 1, b, rr, g);
        if (v >= 0) add(i, j + 1, v);
        b = rr;
      }
    } else {
      for (int j = 1; j < i && m < n; j++) {
        double v = gdd_edge(i - 1, j - 1, g);
        if (v >= 0) add(i, j, v);
      }
    }
  }
  if (m != n - 1) return not_a_tree();
  // Peeling: the leaves at the start of a pass give up their edges in
  // edge order; each leaf's one unused edge is the xor of its unused ones.
  std::vector<int> unused(static_cast<std::size_t>(n) + 1, 0);
  // The weights move aside because tree_w is about to be refilled by child node instead of by edge
  // number.
  std::vector<float> ew(static_cast<std::size_t>(n) + 1, 0);
  for (int k = 1; k < n; k++) {
    // With edges 2, 5 and 6 the xor is 1; once 5 and 6 have been taken out by further xors, 2
    // remains, the one unused edge.
    unused[static_cast<std::size_t>(t.tree_end1[static_cast<std::size_t>(k)])] ^= k;
    unused[static_cast<std::size_t>(t.tree_end2[static_cast<std::size_t>(k)])] ^= k;
    ew[static_cast<std::size_t>(k)] = t.tree_w[static_cast<std::size_t>(k)];
    t.tree_w[static_cast<std::size_t>(k)] = 0;
  }
  std::vector<char> used(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> leaves, cand, next;
  for (int v = 1; v <= n; v++)
    if (deg[static_cast<std::size_t>(v)] == 1) leaves.push_back(v);
  // left is the sum of the degrees, two per edge. A single node has nothing to peel and is its own
  // root.
  int left = 2 * (n - 1), root = n == 1 ? 1 : 0;
  while (left > 0) {
    cand.clear();
    for (int v : leaves) cand.push_back(unused[static_cast<std::size_t>(v)]);
    std::sort(cand.begin(), cand.end());
    // When the last two nodes are both leaves they name the same edge, which must be used once.
    cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
    std::vector<int> done;
    for (int k : cand) {
      // A node whose degree dropped through 1 to 0 in one pass is still listed, but its xor is 0
      // and names no edge.
      if (k <= 0 || used[static_cast<std::size_t>(k)]) continue;
      int a = t.tree_end1[static_cast<std::size_t>(k)], b = t.tree_end2[static_cast<std::size_t>(k)];
      int child, parent;
      // Degrees change only after the pass, so a node that becomes a leaf now waits for the next
      // one. If both ends are leaves the higher node becomes the child: a path 1-2-3-4 peels 1 and
      // 4, then hangs 3 below 2.
      if (deg[static_cast<std::size_t>(a)] == 1) {
        child = a;
        parent = b;
      } else if (deg[static_cast<std::size_t>(b)] == 1) {
        child = b;
        parent = a;
      } else {
        continue;
      }
      t.tree_par[static_cast<std::size_t>(child)] = parent;
      used[static_cast<std::size_t>(k)] = 1;
      t.tree_w[static_cast<std::size_t>(child)] = ew[static_cast<std::size_t>(k)];
      append_child(parent, child);
      // The parent of the last edge peeled is the centre, so the final assignment stands.
      root = parent;
      done.push_back(k);
    }
    // The edge count alone does not prove a tree. A triangle plus a lone node has four nodes and
    // three edges, but no leaf to peel, and it ends here.
    if (done.empty()) return not_a_tree();
    next.clear();
    for (int k : done) {
      for (int v : {t.tree_end1[static_cast<std::size_t>(k)], t.tree_end2[static_cast<std::size_t>(k)]}) {
        unused[static_cast<std::size_t>(v)] ^= k;
        // Only a drop to exactly 1 makes a new leaf; the old leaves fall to 0 and drop out.
        if (--deg[static_cast<std::size_t>(v)] == 1) next.push_back(v);
        left--;
      }
    }
    leaves.swap(next);
  }
  // Re-rooting at r: along the path from r up to the old root every edge
  // turns round and its weight moves to the node that is now the child.
  if (r > 0 && r != root) {
    int prev = 0, v = r;
    float wprev = 0;
    while (v != 0) {
      // The old parent and weight are needed for the next step up and have to be read before they
      // are overwritten.
      int p = t.tree_par[static_cast<std::size_t>(v)];
      float wv = t.tree_w[static_cast<std::size_t>(v)];
      // Unlinking comes before v is appended elsewhere, because a node has only one sibling link
      // and can be in one list at a time.
      if (p != 0) unlink_child(p, v);
      t.tree_par[static_cast<std::size_t>(v)] = prev;
      t.tree_w[static_cast<std::size_t>(v)] = wprev;
      // The former parent joins at the end, after the children the node already had. If 2 is the
      // root with child 1 and r = 1, node 2 ends up below 1 and takes over the edge weight.
      if (prev != 0) append_child(prev, v);
      prev = v;
      wprev = wv;
      v = p;
    }
    root = r;
  }
  t.tree_root = root;
  t.tree_w[static_cast<std::size_t>(root)] = 0;
  msg_print("Selected root: %d\n", gdd_nodeid(root - 1));
  return 0;
}

// The nodes in preorder (children in list order), without recursion.
std::vector<int> preorder() {
  const TreeArrays& t = tree;
  std::vector<int> out;
  // Goes down to first children; at a leaf it climbs through the parents until a node has a next
  // sibling.
  int v = t.tree_root;
  while (v != 0) {
    out.push_back(v);
    if (t.tree_child[static_cast<std::size_t>(v)] != 0) {
      v = t.tree_child[static_cast<std::size_t>(v)];
      continue;
    }
    while (v != t.tree_root && t.tree_sib[static_cast<std::size_t>(v)] == 0) v = t.tree_par[static_cast<std::size_t>(v)];
    // Standing at the root after the climb means no sibling was left on the way, which ends the
    // walk, also for a tree of one node.
    v = v == t.tree_root ? 0 : t.tree_sib[static_cast<std::size_t>(v)];
  }
  return out;
}

}  // namespace

int ptree() {
  if (g_frame("Print tree data structure. ", 5, 1, 0, 1, 2) != 0) return g_fail();
  int r = tree_findroot();
  // A failed build has already released the tree and printed its message.
  if (r < 0 || tree_build(r) != 0) return g_fail();
  const int n = GD_NP;
  const TreeArrays& t = tree;
  std::FILE* fp = par.rhs_fp;
  std::fprintf(fp, "# tree data structure with root %d\n", gdd_nodeid(t.tree_root - 1));
  // A row puts edge k next to node k only to share the line; the edges end at n - 1 while the
  // nodes run to n.
  for (int k = 1; k <= n; k++) {
    const std::size_t kk = static_cast<std::size_t>(k);
    g_int(fp, k);
    g_int(fp, gdd_nodeid(k - 1));
    g_int(fp, t.tree_end1[kk]);
    g_int(fp, t.tree_end2[kk]);
    g_val(fp, t.tree_w[kk]);
    g_int(fp, t.tree_par[kk]);
    g_int(fp, t.tree_child[kk]);
    g_int(fp, t.tree_sib[kk]);
    g_end(fp);
  }
  // The values have been written by now, and t must not be read after this.
  tree_alloc(0);
  return g_finish(n);
}

namespace {

constexpr double tree_pi = 3.14159;

// Node positions of the three layouts (1-based, single precision).
struct TreeLayout {
  int n = 0;
  // Number of tree neighbours: one for the parent, if there is one, plus the children. A node
  // other than the root thus has deg - 1 children.
  std::vector<int> deg;
  std::vector<float> x, y;
  std::vector<double> ang;

  int children(int v) const {
    int c = 0;
    for (int k = tree.tree_child[static_cast<std::size_t>(v)]; k != 0; k = tree.tree_sib[static_cast<std::size_t>(k)]) c++;
    return c;
  }
  float W(int v) const { return tree.tree_w[static_cast<std::size_t>(v)]; }
  int P(int v) const { return tree.tree_par[static_cast<std::size_t>(v)]; }

  // Needs n set and the tree built. The zeros matter, since the layouts start from a root at the
  // origin.
  void init() {
    const std::size_t m = static_cast<std::size_t>(n) + 1;
    deg.assign(m, 0);
    x.assign(m, 0);
    y.assign(m, 0);
    ang.assign(m, 0);
    for (int v = 1; v <= n; v++)
      if (P(v) != 0) {
        deg[static_cast<std::size_t>(v)]++;
        deg[static_cast<std::size_t>(P(v))]++;
      }
  }

  // Angles of the nodes of order (root first, excluded) from the leaves
  // up: the leaves in reverse order at start, start + step, ...; inner
  // nodes the mean of their children's angles.
  void fan_angles(const std::vector<int>& order, double start, double step) {
    std::vector<double> sum(static_cast<std::size_t>(n) + 1, 0);
    int k = 0;
    // The order lists parents before children, so going backwards completes a node's sum before
    // the node itself is reached; index 0 is left out.
    for (std::size_t i = order.size(); i-- > 1;) {
      int v = order[i];
      const std::size_t vv = static_cast<std::size_t>(v);
      // With start 0 and step 0.5, two leaves get the angles 0 and 0.5, and their parent gets the
      // mean, 0.25.
      if (tree.tree_child[vv] == 0) ang[vv] = start + (k++) * step;
      else ang[vv] = sum[vv] / (deg[vv] - 1);
      sum[static_cast<std::size_t>(P(v))] += ang[vv];
    }
  }
  void place(const std::vector<int>& order, double ysign) {
    // Going forwards means the parent's position is already final. The first node of order has to
    // be placed by the caller.
    for (std::size_t i = 1; i < order.size(); i++) {
      int v = order[i];
      const std::size_t vv = static_cast<std::size_t>(v), p = static_cast<std::size_t>(P(v));
      x[vv] = static_cast<float>(x[p] + W(v) * std::cos(ang[vv]));
      y[vv] = static_cast<float>(y[p] + ysign * W(v) * std::sin(ang[vv]));
    }
  }

  void radial() {
    std::vector<int> pre = preorder();
    int L = 0;
    for (int v = 1; v <= n; v++)
      if (deg[static_cast<std::size_t>(v)] == 1) L++;
    // The leaves share the full circle: with four of them the step is about 1.5708. A root with a
    // single child has degree 1 and counts too, which leaves one step unused.
    fan_angles(pre, 0, L > 0 ? 2 * tree_pi / L : 0);
    place(pre, -1);
  }

  void hierarchical() {
    std::vector<int> pre = preorder();
    for (std::size_t i = 1; i < pre.size(); i++) {
      const std::size_t v = static_cast<std::size_t>(pre[i]);
      // y becomes the summed edge weights from the root down, so depth in the drawing shows
      // distance.
      y[v] = y[static_cast<std::size_t>(P(pre[i]))] + W(pre[i]);
    }
    std::vector<double> sum(static_cast<std::size_t>(n) + 1, 0);
    int k = 0;
    for (std::size_t i = pre.size(); i-- > 1;) {
      const std::size_t v = static_cast<std::size_t>(pre[i]);
      // Leaves stand 50 apart, so three of them get 0, 50 and 100, and inner nodes are centred
      // above their children. The unit does not matter, as scale() stretches the result.
      double xv = tree.tree_child[v] == 0 ? 50.0 * k++ : sum[v] / (deg[v] - 1);
      x[v] = static_cast<float>(xv);
      sum[static_cast<std::size_t>(P(pre[i]))] += xv;
    }
    const std::size_t r = static_cast<std::size_t>(tree.tree_root);
    // The root has no parent, so its degree is the number of its children and the divisor differs
    // from that of the other nodes. A root with one child sits straight above it.
    x[r] = static_cast<float>(deg[r] >= 2 ? sum[r] / deg[r] : sum[r]);
  }

  // The subtree below v in breadth-first order (v first), optionally only
  // through the children accepted by keep.
  template <class Keep>
  std::vector<int> bfs(int v, Keep keep) const {
    // keep is asked only about the children of v; below them the whole subtree follows. The result
    // has parents before children, as fan_angles and place require.
    std::vector<int> out{v};
    for (std::size_t i = 0; i < out.size(); i++)
      for (int c = tree.tree_child[static_cast<std::size_t>(out[i])]; c != 0; c = tree.tree_sib[static_cast<std::size_t>(c)])
        if (i > 0 || keep(c)) out.push_back(c);
    return out;
  }

  // Wedge rule: the side subtree of I (the children accepted by keep)
  // spread between the limit angles, upwards (s = 1) or downwards.
  template <class Keep>
  void wedge(int I, Keep keep, double s, double d1, double d2) {
    std::vector<int> sub = bfs(I, keep);
    std::vector<double> dist(static_cast<std::size_t>(n) + 1, 0);
    int N = 0;
    double R = 0;
    for (std::size_t i = 1; i < sub.size(); i++) {
      const std::size_t v = static_cast<std::size_t>(sub[i]);
      dist[v] = dist[static_cast<std::size_t>(P(sub[i]))] + W(sub[i]);
      if (tree.tree_child[v] == 0) {
        N++;
        R = std::max(R, dist[v]);
      }
    }
    // The angle whose cosine is d1 / R, so that a straight branch of length R reaches no further
    // sideways than d1. For R = 5 and d1 = 3 it is atan2(4, 3), about 0.927, and 5 * cos gives 3.
    // A subtree no longer than the gap uses a quarter of tree_pi.
    double A1 = R > d1 ? std::atan2(std::sqrt(R * R - d1 * d1), d1) : tree_pi / 4;
    double A2 = R > d2 ? std::atan2(std::sqrt(R * R - d2 * d2), d2) : tree_pi / 4;
    // Upwards the leaves run from the right limit A2 to the left limit tree_pi - A1; downwards the
    // same range is mirrored below the axis.
    double a0 = s > 0 ? A2 : -A2, a1 = s > 0 ? tree_pi - A1 : A1 - tree_pi;
    // N leaves leave N - 1 gaps. A single leaf takes the first limit and avoids a division by 0.
    fan_angles(sub, a0, N > 1 ? (a1 - a0) / (N - 1) : 0);
    // The sign of s is already in the angles, so y is not flipped again.
    place(sub, 1);
  }

  // -2 when the root has no second subtree.
  int axial() {
    // Lays the longest path through the root, counted in edges, along the x axis, fans out its two
    // ends and hangs the remaining subtrees alternately above and below.
    const int root = tree.tree_root;
    std::vector<int> depth(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> all = bfs(root, [](int) { return true; });
    for (std::size_t i = 1; i < all.size(); i++)
      depth[static_cast<std::size_t>(all[i])] = depth[static_cast<std::size_t>(P(all[i]))] + 1;
    // The top of each node's subtree below the root.
    std::vector<int> top(static_cast<std::size_t>(n) + 1, 0);
    for (std::size_t i = 1; i < all.size(); i++) {
      int v = all[i];
      // Breadth-first order ensures that the parent's entry is known.
      top[static_cast<std::size_t>(v)] = P(v) == root ? v : top[static_cast<std::size_t>(P(v))];
    }
    int b1 = 0, b2 = 0;
    // The strict comparison gives the lowest node number among equally deep ones. Depth counts
    // edges here, not weights.
    for (int v = 1; v <= n; v++)
      if (v != root && (b1 == 0 || depth[static_cast<std::size_t>(v)] > depth[static_cast<std::size_t>(b1)])) b1 = v;
    if (b1 == 0) return -2;
    // The second end must lie below another child of the root, or the two branches would meet
    // before reaching it.
    for (int v = 1; v <= n; v++)
      if (v != root && top[static_cast<std::size_t>(v)] != top[static_cast<std::size_t>(b1)] &&
          (b2 == 0 || depth[static_cast<std::size_t>(v)] > depth[static_cast<std::size_t>(b2)]))
        b2 = v;
    if (b2 == 0) return -2;
    // The path b1 ... root ... b2.
    std::vector<int> path;
    for (int v = b1; v != root; v = P(v)) path.push_back(v);
    path.push_back(root);
    std::vector<int> down;
    for (int v = b2; v != root; v = P(v)) down.push_back(v);
    path.insert(path.end(), down.rbegin(), down.rend());
    std::vector<char> onpath(static_cast<std::size_t>(n) + 1, 0);
    for (int v : path) onpath[static_cast<std::size_t>(v)] = 1;
    // Axis nodes: path[1] ... path[len-2] on the x axis.
    const std::size_t first = 1, last = path.size() - 2;
    x[static_cast<std::size_t>(path[first])] = 0;
    for (std::size_t i = first + 1; i <= last; i++) {
      int a = path[i - 1], b = path[i];
      // A weight is stored at the child. Up to the root the next node is the parent, so W(a) holds
      // the edge; beyond the root b is the child and W(b) does.
      float w = P(b) == a ? W(b) : W(a);
      x[static_cast<std::size_t>(b)] = x[static_cast<std::size_t>(a)] + w;
    }
    // Places only direct children, which is enough: b1 and b2 are the deepest nodes on their
    // sides, so the other children fanned here are leaves.
    auto fan = [&](int v, int except, double base) {
      const double d = deg[static_cast<std::size_t>(v)];
      int k = 1;
      for (int c = tree.tree_child[static_cast<std::size_t>(v)]; c != 0; c = tree.tree_sib[static_cast<std::size_t>(c)]) {
        if (c == except) continue;
        // A node of degree 3 with base tree_pi / 2 gets its two outer children at about 150 and
        // 210 degrees, evenly spread to the left of the axis.
        double a = base + k++ * tree_pi / d;
        ang[static_cast<std::size_t>(c)] = a;
        x[static_cast<std::size_t>(c)] = static_cast<float>(x[static_cast<std::size_t>(v)] + W(c) * std::cos(a));
        y[static_cast<std::size_t>(c)] = static_cast<float>(y[static_cast<std::size_t>(v)] + W(c) * std::sin(a));
      }
    };
    fan(path[first], path[first + 1], tree_pi / 2);
    fan(path[last], path[last - 1], -tree_pi / 2);
    double s = 1;
    // The two end nodes are already fanned; s flips from one inner axis node to the next, also
    // when a node has no side subtree.
    for (std::size_t i = first + 1; i < last; i++, s = -s) {
      const int I = path[i];
      auto side = [&](int c) { return !onpath[static_cast<std::size_t>(c)]; };
      int nside = 0, one = 0;
      for (int c = tree.tree_child[static_cast<std::size_t>(I)]; c != 0; c = tree.tree_sib[static_cast<std::size_t>(c)])
        if (side(c)) {
          nside++;
          one = c;
        }
      const double d1 = x[static_cast<std::size_t>(I)] - x[static_cast<std::size_t>(path[i - 1])];
      const double d2 = x[static_cast<std::size_t>(path[i + 1])] - x[static_cast<std::size_t>(I)];
      if (nside >= 2) {
        // side keeps the path's own children out of the wedge, since they already have their place
        // on the axis.
        wedge(I, side, s, d1, d2);
        continue;
      }
      // A chain of single children straight up (down), then the wedge
      // rule from the first node with two or more children.
      int v = I, c = one;
      while (c != 0) {
        x[static_cast<std::size_t>(c)] = x[static_cast<std::size_t>(v)];
        y[static_cast<std::size_t>(c)] = static_cast<float>(y[static_cast<std::size_t>(v)] + s * W(c));
        v = c;
        int nc = children(v);
        if (nc >= 2) {
          // The gaps of the axis node still apply, because the chain keeps the same x.
          wedge(v, [](int) { return true; }, s, d1, d2);
          break;
        }
        c = nc == 1 ? tree.tree_child[static_cast<std::size_t>(v)] : 0;
      }
    }
    return 0;
  }

  // Into the user ranges of the coordinate system.
  void scale(int pl) {
    const PsCoordSystem& cs = ps_cs;
    // Node 1 exists, as tree_build refuses a graph without nodes.
    float x0 = x[1], x1 = x[1], y0 = y[1], y1 = y[1];
    for (int v = 2; v <= n; v++) {
      const std::size_t vv = static_cast<std::size_t>(v);
      x0 = std::min(x0, x[vv]);
      x1 = std::max(x1, x[vv]);
      y0 = std::min(y0, y[vv]);
      y1 = std::max(y1, y[vv]);
    }
    const double Wx = cs.ps_xmax - cs.ps_xmin, Wy = cs.ps_ymax - cs.ps_ymin;
    // A margin of 0.07 on both sides leaves 0.86 of the range. For a range of 0 to 100 and an
    // extent of 20, sx is 4.3 and the drawing runs from 7 to 93. Without extent, all points go to
    // the middle.
    double sx = x1 > x0 ? 0.86 * Wx / (x1 - x0) : 0, fx = x1 > x0 ? 0.07 : 0.5;
    double sy = y1 > y0 ? 0.86 * Wy / (y1 - y0) : 0, fy = y1 > y0 ? 0.07 : 0.5;
    if (pl != 2 && sx > 0 && sy > 0) {
      // g is the y scale that gives a unit the same length on paper as sx does. Whichever scale is
      // larger gets reduced, so the drawing keeps its proportions and stays in range. The
      // hierarchical layout is exempt and fills both directions.
      double g = sx * cs.ps_pxlen * Wy / (cs.ps_pylen * Wx);
      if (sy >= g) sy = g;
      else sx = sx * sy / g;
    }
    for (int v = 1; v <= n; v++) {
      const std::size_t vv = static_cast<std::size_t>(v);
      x[vv] = static_cast<float>(sx * (x[vv] - x0) + fx * Wx + cs.ps_xmin);
      double yy = sy * (y[vv] - y0) + fy * Wy + cs.ps_ymin;
      // y grows with the distance from the root, so mirroring puts the root at the top.
      if (pl == 2) yy = cs.ps_ymax - (yy - cs.ps_ymin);
      y[vv] = static_cast<float>(yy);
    }
  }
};

// For failures after tree_build has succeeded, when the tree is still held.
int pltree_fail(int rc) {
  tree_alloc(0);
  return ps_cmdend(rc);
}

}  // namespace

int pltree() {
  if (ps_cmdstart(1) != 0) return ps_cmdend(-1);
  msg_print("Plot tree. ");
  mem_print();
  if (par_parse(cmdbuf + 6, RHS_OUTFILE, 0) != 0) return ps_cmdend(-1);
  if (gdd_select(par.gn, 1) != 0 || gdd_require(0, 1, 2) != 0) return ps_cmdend(-1);
  int r = tree_findroot();
  if (r < 0 || tree_build(r) != 0) return ps_cmdend(-1);
  // A missing or unknown layout number means the axial drawing.
  const int pl = par.pl >= 1 && par.pl <= 3 ? par.pl : 3;
  msg_print("Type of drawing: %d %s", pl, pl == 1 ? "(radial)\n" : pl == 2 ? "(hierarchical)\n" : "(axial)\n");
  TreeLayout t;
  t.n = GD_NP;
  // The layouts build many vectors; one handler turns a failed allocation in any of them into the
  // usual error path.
  try {
    t.init();
    if (pl == 1) t.radial();
    else if (pl == 2) t.hierarchical();
    else if (t.axial() == -2) {
      // A root with fewer than two subtrees has no path through it. This is reported as advice
      // rather than as a failure: the plot is dropped and the command returns 0.
      msg_print("Unable to plot this tree, try another root.\n");
      ps_discard();
      tree_alloc(0);
      cmd_reset();
      return 0;
    }
  } catch (...) {
    err_report(ERR_NOMEM, 1);
    return pltree_fail(-1);
  }
  // Comes after the layout and before any drawing, as the layouts work in their own units.
  t.scale(pl);
  ps_begin();
  ps_objline("tree-plot");
  ps_gsave();
  ps_dash(par.lt);
  ps_linewidth(par.lw);
  for (int v = 1; v <= t.n; v++) {
    const int p = tree.tree_par[static_cast<std::size_t>(v)];
    // An edge is drawn from its child, so the root, which has no parent, adds none.
    if (p == 0) continue;
    const double xv = t.x[static_cast<std::size_t>(v)], yv = t.y[static_cast<std::size_t>(v)];
    const double xp = t.x[static_cast<std::size_t>(p)], yp = t.y[static_cast<std::size_t>(p)];
    if (pl == 2) {
      // The hierarchical edge is an elbow: across at the parent's height, then straight down to
      // the child.
      ps_point(xv, yp, 0);
      ps_point(xp, yp, 1);
      ps_stroke();
      ps_point(xv, yv, 0);
      ps_point(xv, yp, 1);
      ps_stroke();
    } else {
      ps_point(xv, yv, 0);
      ps_point(xp, yp, 1);
      ps_stroke();
    }
  }
  // Labels come after the lines and go to the first par.nc nodes at most. With par.ni = 1 only
  // nodes of degree 1 get one, which includes a root with a single child.
  if (par.fs > 0)
    for (int v = 1; v <= std::min(par.nc, t.n); v++)
      if (par.ni != 1 || t.deg[static_cast<std::size_t>(v)] == 1)
        ps_numlabel(gdd_nodeid(v - 1), t.x[static_cast<std::size_t>(v)], t.y[static_cast<std::size_t>(v)], par.fs, 1);
  ps_grestore();
  tree_alloc(0);
  int rc = ps_cmdend(0);
  if (rc == 0) msg_print("PostScript output written to: %s\n", ps_out_state.ps_filename);
  return rc;
}
