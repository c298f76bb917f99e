/* The shared library is the static core linked whole; this file only gives the target a source. */
typedef int lumarik_export_anchor_t;
