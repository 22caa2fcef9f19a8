#pragma once
// Placeholder: `DownloadJob` is filled in by its own module later.
struct DownloadJob {};

extern DownloadJob CurrentDownload;
