/* Lumarik: checks Chinese reports and theses and extracts knowledge from them.
 *
 * Usage: PRAXEL_Init with the folder that holds the "Data" folder, then PRAXEL_NewInstance for a handle
 * (handle 0 exists after start-up), then the checking calls; PRAXEL_Exit at the end.
 *
 * Texts in and out are NUL-terminated UTF-8; a NULL argument text is read as "".
 * Failures return 0, a negative code, "" or NULL as each function says, and leave a message that
 * PRAXEL_GetLastErrorMsg returns on the same thread (and a line in the day's ".err" log).
 *
 * Who owns a returned text: always the library; never free or change it. Lifetimes:
 *  - handle text: kept by the handle's worker. Valid until the handle is deleted or PRAXEL_Exit runs, or
 *    until the same handle has returned about 10,000 more texts (the worker then frees its oldest half).
 *    Copy what you keep.
 *  - thread text: valid for the calling thread until its next call of a function that returns a thread text.
 * Threads: every call may run on any thread. Calls on different handles run in parallel; calls on one
 * handle must not overlap. A handle deleted while a call uses it is freed when that call returns.
 * Template and rule management must not run while checks run. */
#ifndef LUMARIK_API_H
#define LUMARIK_API_H

#include <stdbool.h>

#ifndef LUMARIK_API
#define LUMARIK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Lifecycle and handles ---- */

/* Starts the library from "<pszDataFolder>/Data" (NULL or "": the current folder; a leading "." is taken
 * relative to it; pszReserved is not read) and makes handle 0.
 * Returns 1; -1 the rule engine cannot start, -5 the format checker cannot be built, -7 the font-size table
 * and -6 the error-message table cannot be loaded (a later PRAXEL_Init retries); 0 when the library is
 * already started (nothing changes: PRAXEL_Exit first). */
LUMARIK_API int PRAXEL_Init(const char* pszDataFolder, const char* pszReserved);
/* Deletes every handle and frees everything start-up built; every handle text becomes invalid.
 * Non-zero when the library was started, 0 otherwise. */
LUMARIK_API int PRAXEL_Exit(void);
/* A new handle (0 or more); -1 before start-up. Handles are never reused until PRAXEL_Exit. */
LUMARIK_API int PRAXEL_NewInstance(void);
/* 1, also for a handle already deleted; 0 for a handle that never existed. The handle's texts become
 * invalid; a call still running on it finishes first. */
LUMARIK_API int PRAXEL_DeleteInstance(int nHandle);
/* The calling thread's last-error text ("" when none); valid for that thread until its next call of this
 * function. Never NULL. */
LUMARIK_API const char* PRAXEL_GetLastErrorMsg(void);

/* ---- Checking ---- */

/* Checks a document file (Word, WPS, PDF, TeX, web page, text) as nReportType and writes the result,
 * document result and HTML pages beside it. nOutputFormat 0: XML, any other value JSON.
 * Returns the result file's path (handle text); NULL on failure (unreadable or unconvertible file, bad
 * handle). pszUrlPrefix prefixes the pages' links; pszOrganization chooses the template with the type. */
LUMARIK_API const char* PRAXEL_CheckReportF(const char* pszPath, const char* pszUrlPrefix, const char* pszOrganization,
                                            int nReportType, int nOutputFormat, bool bDebug, int nHandle);
/* Checks a text in memory; writes no result file. Returns the scored result in the output format
 * (handle text); NULL for a bad handle. pszReserved is not read. */
LUMARIK_API const char* PRAXEL_CheckReportM(const char* pszText, const char* pszReserved, const char* pszOrganization,
                                            int nReportType, int nOutputFormat, bool bDebug, int nHandle);
/* Checks every document under a folder on up to nMaxThreads threads (negative: one per file; 0: none),
 * writing each result beside its file. Returns the number of files listed; 0 on failure (empty or
 * unreadable folder). One batch runs at a time. */
LUMARIK_API int PRAXEL_CheckReportDir(const char* pszFolder, const char* pszOrganization, int nReportType,
                                      int nOutputFormat, int nMaxThreads);
/* Reloads a saved result and its document result, checks fonts, sizes and line spacing again against
 * template nTemplateIndex and writes the result again. Returns the result file's path (handle text); NULL
 * when either file cannot be reloaded (nothing is written). */
LUMARIK_API const char* PRAXEL_ReCheckFormat(const char* pszResultPath, int nTemplateIndex, int nOutputFormat,
                                             int nHandle);
/* A text of the handle's last check (handle text): nType 0 the full result, 1 the knowledge graph, 6 key
 * values, 7 tuples, 8 entities ("" when the check made none); NULL for any other type or a bad handle. */
LUMARIK_API const char* PRAXEL_GetResult(int nType, int nHandle);
/* Imports a document without checking it and writes its document result beside it. Returns the document
 * result's path (handle text); "" or NULL on failure. */
LUMARIK_API const char* PRAXEL_ImportDoc(const char* pszPath, const char* pszUrlPrefix, int nHandle);
/* Loads a saved document result into the handle: 1 loaded, 0 failed (the handle keeps what it had). */
LUMARIK_API int PRAXEL_LoadDocResult(const char* pszPath, int nHandle);
/* Marks the findings of a saved result into its HTML pages again. NULL on success; on failure the
 * last-error text (thread text). */
LUMARIK_API const char* PRAXEL_ShowHtmlError(const char* pszResultPath, int nHandle);
/* Applies the findings of a saved result to its Word document and writes the revised file beside it.
 * Returns the revised file's path (handle text); "" on failure (never NULL). */
LUMARIK_API const char* PRAXEL_ReviseReportF(const char* pszResultPath, int nHandle);
/* The knowledge JSON of a text checked as nReportType; NULL on failure. The call makes no handle; the
 * returned text stays valid until PRAXEL_Exit. */
LUMARIK_API const char* PRAXEL_ExtractKnowledge(const char* pszText, int nReportType);
/* The template chosen by the handle's last check and the document's classification, as JSON (handle
 * text); NULL for a bad handle. */
LUMARIK_API const char* PRAXEL_GetCurTemplateInfo(int nHandle);
/* Scans one text with the rules of nReportType (nRuleFilter: the index of the one rule to run, -1 every
 * rule) and writes no file. Returns the scan's JSON (handle text); NULL on failure. */
LUMARIK_API const char* ZMT_ScanTextMem(const char* pszText, int nRuleFilter, int nReportType, int nHandle);

/* ---- Templates (need the format checker: "FormatCheck" on) ----
 * Integer calls return the template's index, a count or 1 on success and 0 or a negative code on failure;
 * text calls return JSON (thread text) or NULL. Management never runs during checks. */

LUMARIK_API int PRAXEL_ImportTemplate(const char* pszSamplePath, int nDocType, const char* pszOrganization,
                                      const char* pszArea, const char* pszArgument);
LUMARIK_API int PRAXEL_EditTemplate(int nIndex, const char* pszSamplePath, int nDocType, const char* pszOrganization,
                                    const char* pszArea, const char* pszArgument);
LUMARIK_API int PRAXEL_DeleteTemplate(int nIndex);
LUMARIK_API int PRAXEL_FindTemplate(int nDocType, const char* pszOrganization, const char* pszArea,
                                    const char* pszArgument);
LUMARIK_API const char* PRAXEL_GetTemplate(int nIndex);
LUMARIK_API int PRAXEL_GetTemplateCount(void);
LUMARIK_API const char* PRAXEL_GetTemplateList(int nDocType, const char* pszOrganization);

/* ---- Knowledge and audit rules ----
 * Add and import calls return the new rule's index (0 or more) or a count on success; Del and Edit 1 on
 * success; all return 0 or -1 on failure (an unknown report type or index, a refused rule text, no rule
 * manager). Text calls return JSON or tagged text (thread text), NULL on failure. Every change is saved
 * before the call returns; a failed save leaves the previous rules in place. */

LUMARIK_API int PRAXEL_ImportZMTRules(const char* pszPath, bool bReplaceAll, int nReportType);
LUMARIK_API int PRAXEL_ImportZMTRulesFromMem(const char* pszText, bool bReplaceAll, int nReportType);
LUMARIK_API int PRAXEL_AddAuditRule(const char* pszTaggedRule, int nReportType);
LUMARIK_API int ZMT_AddRule(const char* pszJson, int nReportType);
LUMARIK_API int ZMT_DelRule(int nIndex, int nReportType);
LUMARIK_API int ZMT_EditRule(int nIndex, const char* pszJson, int nReportType);
LUMARIK_API const char* ZMT_GetRuleInfo(int nIndex, int nReportType);
LUMARIK_API const char* ZMT_GetRuleListId(int nReportType);
LUMARIK_API const char* ZMT_GetSysInfo(void);
LUMARIK_API int Audit_AddRule(const char* pszJson, int nReportType);
LUMARIK_API int Audit_DelRule(int nIndex, int nReportType);
LUMARIK_API int Audit_EditRule(int nIndex, const char* pszJson, int nReportType);
LUMARIK_API const char* Audit_GetRuleInfo(int nIndex, int nReportType);
LUMARIK_API const char* Audit_GetRuleListId(int nReportType);
LUMARIK_API const char* Audit_GetSysInfo(int nReportType);

/* ---- Dictionaries and tables ---- */

/* Dictionary imports return a positive count or 1 on success, 0 or a negative value on failure; each saves
 * its dictionary under the Data folder before it returns. */
LUMARIK_API int PRAXEL_ImportUserDict(const char* pszPath);
LUMARIK_API int PRAXEL_ImportFieldDict(const char* pszPath, int nOverwrite, int nBothPinyin);
/* Keyword scanner (runs with "FilterCheck" on). Imports a keyword list into the set of filter nFilterIndex
 * (PRAXEL_ImportFieldDict imports into filter 0): the number of keyword and rule lines, 0 on failure. */
LUMARIK_API int PRAXEL_ImportKeywords(const char* pszPath, int nFilterIndex, int nOverwrite, int nBothPinyin);
/* Scans a text with the keywords of filter nFilterIndex: the JSON result, "" when nothing was found (thread
 * text, valid until the thread's next scan); NULL when the scanner is not running. nType 0: keywords, then
 * shape and sound variants; 3: variants only; 1: the text is GBK; other values: keywords only. */
LUMARIK_API const char* PRAXEL_ScanKeywords(const char* pszText, int nType, int nFilterIndex);
LUMARIK_API int PRAXEL_ImportSimDict(const char* pszPath);
LUMARIK_API int PRAXEL_ImportSpellErrorDict(const char* pszPath);
/* Replaces the error-message and score table from a text file and saves it: 1; -1 when the file cannot be
 * read (nothing changes); 0 before start-up. */
LUMARIK_API int PRAXEL_ImportErrorMsg(const char* pszPath);
/* The error-message and score table as JSON (thread text); NULL before start-up. */
LUMARIK_API const char* Audit_GetErrorInfo(void);

#ifdef __cplusplus
}
#endif

#endif /* LUMARIK_API_H */
