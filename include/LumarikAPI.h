/* Lumarik: checks Chinese reports and theses and extracts knowledge from them.
 *
 * Usage: PRAXEL_Init with the folder that holds the "Data" folder, then PRAXEL_NewInstance for a handle
 * (handle 0 exists after start-up), then the checking calls; PRAXEL_Exit at the end.
 * Texts are NUL-terminated UTF-8. Returned texts belong to the library: never free them. A text returned
 * for a handle stays valid until that handle is deleted unless its function says otherwise.
 * Failures return 0, a negative code or NULL and leave a message in PRAXEL_GetLastErrorMsg. */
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

/* 1; -1 the rule engine cannot start, -5 the format checker cannot be built, -7 the font-size table and
 * -6 the error-message table cannot be loaded; 0 when the library is already started (PRAXEL_Exit first).
 * pszDataFolder: NULL or "" means the current folder; a leading "." is taken relative to it.
 * pszReserved is not read. */
LUMARIK_API int PRAXEL_Init(const char* pszDataFolder, const char* pszReserved);
/* Non-zero when the library was started (its registry closed), 0 otherwise. */
LUMARIK_API int PRAXEL_Exit(void);
/* A new handle (0 or more), -1 before start-up. */
LUMARIK_API int PRAXEL_NewInstance(void);
/* 1 (also for a handle already deleted); 0 for a handle that never existed. */
LUMARIK_API int PRAXEL_DeleteInstance(int nHandle);
/* The last-error text; a copy that stays valid for the calling thread until its next call of this function. */
LUMARIK_API const char* PRAXEL_GetLastErrorMsg(void);

/* ---- Checking ---- */

/* The result file's path (nOutputFormat 0) or the JSON result (1); NULL on failure. */
LUMARIK_API const char* PRAXEL_CheckReportF(const char* pszPath, const char* pszUrlPrefix, const char* pszOrganization,
                                            int nReportType, int nOutputFormat, bool bDebug, int nHandle);
/* Checks a text in memory; writes no result file; returns the result text. */
LUMARIK_API const char* PRAXEL_CheckReportM(const char* pszText, const char* pszReserved, const char* pszOrganization,
                                            int nReportType, int nOutputFormat, bool bDebug, int nHandle);
/* Checks every document under a folder with up to nMaxThreads threads; returns the number of files listed. */
LUMARIK_API int PRAXEL_CheckReportDir(const char* pszFolder, const char* pszOrganization, int nReportType,
                                      int nOutputFormat, int nMaxThreads);
LUMARIK_API const char* PRAXEL_ReCheckFormat(const char* pszResultPath, int nTemplateIndex, int nOutputFormat,
                                             int nHandle);
/* nType: 0 full result, 1 knowledge graph, 6 key values, 7 tuples, 8 entities; any other type NULL. */
LUMARIK_API const char* PRAXEL_GetResult(int nType, int nHandle);
LUMARIK_API const char* PRAXEL_ImportDoc(const char* pszPath, const char* pszUrlPrefix, int nHandle);
/* 1 loaded, 0 failed. */
LUMARIK_API int PRAXEL_LoadDocResult(const char* pszPath, int nHandle);
/* NULL on success, the last-error text on failure. */
LUMARIK_API const char* PRAXEL_ShowHtmlError(const char* pszResultPath, int nHandle);
/* The revised Word file's path, "" on failure. */
LUMARIK_API const char* PRAXEL_ReviseReportF(const char* pszResultPath, int nHandle);
/* The knowledge JSON of a text; each call makes a handle that lives until PRAXEL_Exit. */
LUMARIK_API const char* PRAXEL_ExtractKnowledge(const char* pszText, int nReportType);
LUMARIK_API const char* PRAXEL_GetCurTemplateInfo(int nHandle);
/* nRuleFilter: the index of the one rule to run, -1 every rule. Valid until the next call on the handle. */
LUMARIK_API const char* ZMT_ScanTextMem(const char* pszText, int nRuleFilter, int nReportType, int nHandle);

/* ---- Templates (need the format checker: "FormatCheck" on) ---- */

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

/* ---- Knowledge and audit rules ---- */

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

LUMARIK_API int PRAXEL_ImportUserDict(const char* pszPath);
LUMARIK_API int PRAXEL_ImportFieldDict(const char* pszPath, int nOverwrite, int nBothPinyin);
LUMARIK_API int PRAXEL_ImportSimDict(const char* pszPath);
LUMARIK_API int PRAXEL_ImportSpellErrorDict(const char* pszPath);
/* Replaces the error-message and score table from a text file and saves it; 0 without a table. */
LUMARIK_API int PRAXEL_ImportErrorMsg(const char* pszPath);
/* The error-message and score table as JSON; NULL without a table. */
LUMARIK_API const char* Audit_GetErrorInfo(void);

#ifdef __cplusplus
}
#endif

#endif /* LUMARIK_API_H */
