// Builds the left panel of a result page: every insertion, deletion and hint of the page, in
// page order; a click scrolls to the mark. Plain DOM, no libraries.
(function () {
  "use strict";

  function text(node) {
    return (node.textContent || "").replace(/\s+/g, " ").trim();
  }

  function kindOf(el) {
    if (el.tagName === "INS") return "ins";
    if (el.tagName === "DEL") return "del";
    return "hint";
  }

  var LABELS = { ins: "\u63d2\u5165", del: "\u5220\u9664", hint: "\u63d0\u793a" };

  function collectMarks() {
    var marks = [];
    var all = document.body.querySelectorAll("span.msoIns > ins, span.msoDel > del, span[lang]");
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      // An insertion without text (a format finding) is listed through its hint only.
      if (el.tagName !== "SPAN" && !text(el)) continue;
      if (el.tagName === "SPAN") {
        // A hint is the green bracketed text that follows a mark.
        var t = text(el);
        if (t.charAt(0) !== "[" || t.charAt(t.length - 1) !== "]") continue;
        el.classList.add("mark-hint");
      }
      marks.push(el);
    }
    return marks;
  }

  function select(item, el) {
    var active = document.querySelectorAll("#left_nav li.active, .mark-current");
    for (var i = 0; i < active.length; i++) active[i].classList.remove("active", "mark-current");
    item.classList.add("active");
    el.classList.add("mark-current");
    el.scrollIntoView({ block: "center" });
  }

  function build() {
    if (document.getElementById("left_nav")) return;
    var marks = collectMarks();
    var nav = document.createElement("div");
    nav.id = "left_nav";
    var title = document.createElement("h2");
    title.textContent = "\u68c0\u67e5\u7ed3\u679c";
    nav.appendChild(title);
    var count = document.createElement("div");
    count.className = "nav-count";
    var counts = { ins: 0, del: 0, hint: 0 };
    for (var k = 0; k < marks.length; k++) counts[kindOf(marks[k])]++;
    count.textContent = LABELS.ins + " " + counts.ins + " \u00b7 " + LABELS.del + " " + counts.del + " \u00b7 " +
        LABELS.hint + " " + counts.hint;
    nav.appendChild(count);
    var list = document.createElement("ul");
    marks.forEach(function (el) {
      var kind = kindOf(el);
      var item = document.createElement("li");
      item.setAttribute("data-kind", kind);
      var badge = document.createElement("span");
      badge.className = "kind kind-" + kind;
      badge.textContent = LABELS[kind];
      var body = document.createElement("span");
      body.className = "nav-text";
      body.textContent = text(el) || "\u00a0";
      item.appendChild(badge);
      item.appendChild(body);
      item.addEventListener("click", function () { select(item, el); });
      list.appendChild(item);
    });
    nav.appendChild(list);
    document.body.insertBefore(nav, document.body.firstChild);
  }

  // Called by the links around extracted values.
  window.searchRule = function (value) {
    var box = document.getElementById("rule_box");
    if (!box) {
      box = document.createElement("div");
      box.id = "rule_box";
      box.className = "rule-box";
      document.body.appendChild(box);
    }
    box.textContent = "\u89c4\u5219\u503c: " + value;
    return false;
  };

  // Left and right arrow keys follow the page links.
  document.addEventListener("keydown", function (ev) {
    var cls = ev.key === "ArrowLeft" ? "page_prev" : ev.key === "ArrowRight" ? "page_next" : "";
    if (!cls) return;
    var link = document.querySelector(".page_normal a." + cls);
    if (link) window.location.href = link.getAttribute("href");
  });

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", build);
  } else {
    build();
  }
})();
