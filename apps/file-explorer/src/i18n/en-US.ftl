# Files — source locale (en-US).
# Collaboration, availability, history and received-share surfaces are the
# first migrated tranche. Variables are data, never preformatted Fluent source.

files-time-unknown = unknown time

## Keyboard shortcuts

files-shortcuts-title = Keyboard shortcuts
files-shortcuts-summary = Primary is the Ctrl key. Press F1 or ? to show this list again.
files-shortcuts-primary = Copy, cut, paste: Primary + C / X / V · select all: Primary + A · undo move to Trash: Primary + Z
files-shortcuts-navigate = Move the selection: ↑ / ↓, Home / End (Shift extends) · up one folder: Backspace · reload: F5
files-shortcuts-grid = Grid navigation: ← / → move across; ↑ / ↓ move by visual row
files-shortcuts-open = Open the selected item: Enter
files-shortcuts-location = Type a location: Primary + L · search places and files: Primary + F
files-shortcuts-new-folder = New folder: Primary + Shift + N
files-shortcuts-edit = Rename: F2 · move to Trash: Delete
files-shortcuts-hidden = Show or hide hidden files: Primary + H
files-shortcuts-size = Change item size: Primary + + / − · reset size: Primary + 0
files-shortcuts-context = Context menu: Menu key
files-shortcuts-close = Clear the selection or close this panel: Escape

## Availability actions and status

files-keep-offline = Keep Offline
files-use-automatic-storage = Use Automatic Storage
files-pinned-by-parent = Pinned by Parent Folder
files-retry-download = Retry Download
files-free-local-space = Free Local Space
files-no-pin-needed = No selected item needs an offline pin
files-no-direct-pin = No direct offline pin can be changed here
files-keeping-offline = Keeping { $count } { $count ->
        [one] item
       *[other] items
    } offline
files-using-automatic = Using automatic storage for { $count } { $count ->
        [one] item
       *[other] items
    }
files-offline-policy-failed = Offline policy failed: { $errors }
files-no-retryable-transfer = No selected transfer can be retried
files-retrying-transfers = Retrying { $count } { $count ->
        [one] transfer
       *[other] transfers
    }
files-retry-failed = Retry failed: { $errors }
files-no-local-space-releasable = No selected item can release local space
files-freeing-local-space = Freeing local space for { $count } { $count ->
        [one] item
       *[other] items
    }
files-free-local-space-failed = Could not free local space: { $errors }
files-eviction-needs-confirmation = Safety could not be verified; confirmation is required
files-destructive-eviction-title = Remove an unverified local copy?
files-destructive-eviction-summary = { $count ->
        [one] No other device is confirmed to keep 1 item.
       *[other] No other device is confirmed to keep { $count } items.
    }
files-destructive-eviction-no-replica = No durable copy on another device could be verified.
files-destructive-eviction-loss = If this is the only copy, removing it loses the content for good.
files-destructive-eviction-protected = Items that are kept offline, open or transferring are never removed.
files-destructive-eviction-confirm = Remove Local Copy Anyway
files-destructive-eviction-started = Removing the local { $count ->
        [one] copy of 1 item
       *[other] copies of { $count } items
    }
files-permanent-delete-title = { $count ->
        [one] Delete 1 item permanently?
       *[other] Delete { $count } items permanently?
    }
files-permanent-delete-summary = { $count ->
        [one] The selected item will be deleted from Trash.
       *[other] The { $count } selected items will be deleted from Trash.
    }
files-permanent-delete-loss = Deleted items cannot be restored.
files-permanent-delete-confirm = Delete Permanently
files-empty-trash-title = Empty Trash?
files-empty-trash-summary = { $count ->
        [one] 1 item will be removed from Trash.
       *[other] All { $count } items will be removed from Trash.
    }
files-empty-trash-confirm = Empty Trash

## Properties and availability sheet

files-property-collaborative-record = Collaborative record: { $record }
files-property-content = Content: { $hash }…
files-residency-metadata-only = metadata only
files-residency-partly-local = partly local ({ $bytes } bytes)
files-residency-local = local ({ $bytes } bytes)
files-property-on-device = On this device: { $state }
files-property-sharing = Sharing: { $count } active { $count ->
        [one] grant
       *[other] grants
    }
files-property-history = History: { $versions } { $versions ->
        [one] version
       *[other] versions
    }, { $conflicts } open { $conflicts ->
        [one] conflict
       *[other] conflicts
    }
files-properties-collab-summary = Filesystem and verified collaborative metadata
files-availability-title = Availability — { $name }
files-availability-title-short = Availability…
files-not-stored = Not stored on this device
files-partly-stored = Partly stored on this device ({ $bytes } bytes)
files-stored = Stored on this device ({ $bytes } bytes)
files-kept-offline-parent = Kept offline by a parent folder
files-kept-offline = Kept offline on this device
files-automatic-storage = Automatic storage: kept locally when used
files-replica-unverified = Replicas on other devices are not verified yet
files-replica-counts = Replicas: { $reachable } reachable, { $durable } { $durable ->
        [one] durable copy
       *[other] durable copies
    }
files-transfer-state = Transfer: { $state }
files-transfer-idle = idle
files-transfer-queued = queued
files-transfer-downloading = downloading
files-transfer-uploading = uploading
files-transfer-verifying = verifying

## Sharing

files-search-collaborative-records = Collaborative files
files-search-record-provenance = { $path } · record { $record }
files-copy-one-time-link = Copy One-Time Share Link
files-share-composer-named = Share with { $person } · { $permission } · { $expiry }
files-share-composer-link = Share Link · { $permission } · { $expiry } · { $uses }
files-share-choice-view = Can view
files-share-choice-edit = Can edit
files-share-choice-day = Expires in 24 hours
files-share-choice-week = Expires in 7 days
files-share-choice-month = Expires in 30 days
files-share-choice-never = Never expires
files-share-choice-one-use = One use
files-share-choice-bounded-uses = Up to { $count } uses
files-share-creating = Creating share link…
files-share-invalid-options = Those sharing options cannot be combined
files-share-link-needs-expiry = Share links require an expiry
files-share-invalid-uses = Share links require a use limit from 1 to 1,000
files-share-recipient-unreachable = This person has no certified delivery device
files-sharing-access = Sharing & Access…
files-share-with = Share with { $person }…
files-share-link-menu = Create Share Link…
files-revoke-subject = Revoke Access for { $subject }
files-shared-link = shared link
files-share-link-pending = A share link is already being created
files-share-change-pending = A sharing change is already in progress
files-select-collaborative-file = Select one collaborative file first
files-select-shared-file = Select the shared file first
files-sharing-unavailable = Sharing is unavailable for this workspace
files-creating-one-use-link = Creating a one-time share link…
files-share-with-progress = Sharing with { $person }…
files-revoking-access = Revoking access…
files-not-shared = Not shared with anyone
files-anyone-link = Anyone with the link
files-can-view = can view
files-can-edit = can edit
files-grant-active = active
files-grant-expired = expired
files-grant-revoked = revoked
files-grant-exhausted = used up
files-no-expiry = no expiry
files-expires = expires { $time }
files-share-grant-line = { $subject } · { $permission } · { $status } · { $expiry }
files-sharing-title = Sharing — { $name }
files-certified-devices = { $person } · certified devices: { $devices }
files-certified-device-detail = { $device } · key { $fingerprint } · { $capabilities } · issued { $issued } · { $expiry }
files-device-cap-own = manages workspaces
files-device-cap-admit = admits devices
files-device-cap-host = trusted host
files-device-cap-read-all = reads all workspaces
files-device-cap-member = workspace member
files-sharing-summary = { $count ->
        [one] Shared through 1 active grant
       *[other] Shared through { $count } active grants
    }
files-link-copied = Share link copied to clipboard
files-share-created = Shared with { $person }
files-share-created-pending = Shared with { $person }; delivery to their devices is pending
files-share-created-delivered = Shared with { $person } and delivered to their devices
files-access-revoked = Access revoked; previously downloaded bytes cannot be recalled
files-share-inactive = That share was already inactive

## History and conflict resolution

files-version-history = Version History…
files-restore-previous = Restore Previous Version
files-resolve-keep-current = Resolve Conflict { $conflict }: Keep Current Version
files-resolve-use-other = Resolve Conflict { $conflict }: Use Version from { $device }
files-history-version-line = { $time } · { $action } · { $person }
files-history-older = { $count ->
        [one] 1 older version is not listed
       *[other] { $count } older versions are not listed
    }
files-conflict-needs-review = Needs review
files-conflict-resolved-strategy = Resolved: { $strategy }
files-conflict-resolved = Conflict resolved
files-strategy-keep-current = Keep Current
files-strategy-use-other = Use Other Version
files-strategy-keep-both = Keep Both
files-strategy-merge = Merge
files-conflict-line = Conflict { $conflict } · { $versions } versions · { $state }
files-conflict-resolve-hint = Choose which version to keep from the file’s context menu.
files-conflict-unsupported-hint = This conflict cannot be resolved in Files.
files-history-title = Version History — { $name }
files-history-summary = { $versions } { $versions ->
        [one] version
       *[other] versions
    } · { $heads } { $heads ->
        [one] current head
       *[other] current heads
    } · { $conflicts } open { $conflicts ->
        [one] conflict
       *[other] conflicts
    }
files-history-change-pending = A history change is already in progress
files-select-file-with-history = Select one collaborative file with history first
files-version-restored = Version restored
files-restoring-version = Restoring the selected version…
files-keeping-current = Keeping the current version…
files-applying-other = Applying the other version…
files-merging-versions = Safely merging non-overlapping changes…
files-merge-review-menu = Review merge
files-merge-review-title = Review Merge — { $name }
files-merge-review-summary = Compare the incoming version with the current one before merging
files-merge-review-checking = Checking the exact immutable revisions…
files-merge-review-checking-detail = Nothing changes until the check is complete and you confirm the merge.
files-merge-review-safe = Safe to merge
files-merge-review-needs-review = Needs review — no merge will be applied
files-merge-review-unavailable = The merge preflight is unavailable. Refresh the file and compare the versions manually.
files-merge-review-no-apply = Keep one of the versions or compare them manually.
files-merge-review-incoming = Incoming version from device { $device }
files-merge-review-diff = Changes to combine
files-merge-review-guard = Only changes that do not overlap are merged.
files-merge-review-undo = The merge is recorded in the version history and can be undone.
files-merge-apply-safe = Apply safe merge
files-merge-apply-safe-detail = Combines both versions’ non-overlapping changes and records a signed history entry.
files-conflict-workflow-required = This conflict has to be resolved with a conflict workflow
files-conflict-resolved-signed = Conflict resolved with a signed history entry
files-history-change-saved = History change saved
files-history-action-created = Created
files-history-action-edited = Edited
files-history-action-renamed = Renamed
files-history-action-moved = Moved
files-history-action-deleted = Deleted
files-history-action-conflict-resolved = Resolved a conflict
files-history-action-restored = Restored a version
files-history-action-changed = Changed
files-history-current-version = Current version
files-history-timeline-detail = { $action } by { $person } on { $time }
files-history-preview-title = Version preview
files-history-compare-title = Compared with the current version
files-history-selected-action = Change: { $action }
files-history-selected-by = By: { $person }
files-history-selected-at = When: { $time }
files-history-version-id = Version: { $id }
files-history-content-identity = Content: { $hash }
files-history-metadata-identity = Metadata: { $hash }
files-history-no-content = This version has no recorded content
files-history-compare-content = Content: { $state }
files-history-compare-metadata = Metadata: { $state }
files-history-same = same as the current version
files-history-different = different from the current version
files-history-show-activity = Show Activity
files-history-compare = Compare with Current
files-history-hide-compare = Hide Comparison
files-history-restore-selected = Restore This Version
files-history-current-version-label = Current
files-history-timeline-a11y = Version timeline, { $versions } in total
files-history-timeline-a11y-item = { $action } by { $person }, { $time }

## Accessible collaborative state

files-a11y-transfer-failed = Transfer failed
files-a11y-transfer-queued = Transfer queued
files-a11y-downloading = Downloading
files-a11y-uploading = Uploading
files-a11y-verifying = Verifying
files-a11y-online-only = Online only
files-a11y-partly-offline = Partly available offline
files-a11y-available-offline = Available offline
files-a11y-kept-offline-parent = Kept offline by parent folder
files-a11y-kept-offline = Kept offline
files-a11y-replica-unknown = Replica status unknown
files-a11y-durably-replicated = Durably replicated
files-a11y-not-durably-replicated = Not durably replicated
files-a11y-shared-recipients = Shared with { $count } { $count ->
        [one] recipient
       *[other] recipients
    }
files-a11y-version-conflict = Has a version conflict

## Service and received-share errors/status

files-history-encode-failed = Could not encode the history request
files-history-request-too-large = History request exceeds its wire bound
files-history-restore-failed = Could not restore that version: { $error }
files-conflict-strategy-unsupported = That way of resolving the conflict is not supported
files-conflict-encode-failed = Could not encode the conflict request
files-conflict-request-too-large = Conflict request exceeds its wire bound
files-conflict-resolve-failed = Could not resolve that conflict: { $error }
files-share-wrong-response = Share service returned the wrong response
files-share-runtime-failed = Could not start the share request: { $error }
files-share-unavailable-error = Share service unavailable: { $error }
files-share-encode-failed = Could not encode the share request: { $error }
files-share-request-too-large = Share request exceeds its wire bound
files-share-request-failed = Could not request link: { $error }
files-share-flush-failed = Could not send the share request: { $error }
files-share-no-response = Share service did not respond: { $error }
files-share-response-too-large = Share service returned an oversized response
files-share-response-truncated = Share service response was cut off: { $error }
files-share-response-invalid = Share service returned an invalid response: { $error }
files-share-refused = Share service refused the request ({ $code })
files-received-refused = Received-file service refused the link ({ $code })
files-received-retry-refused = Received-file service refused the retry ({ $code })
files-received-wrong-response = Received-file service returned the wrong response
files-received-runtime-failed = Could not start the received-file request: { $error }
files-received-encode-failed = Could not encode the received-file request
files-received-request-too-large = Received-file request exceeds its bound
files-received-unavailable = Received-file service is unavailable
files-received-no-response = Received-file service did not respond
files-received-response-too-large = Received-file service returned an oversized response
files-received-response-truncated = Received-file service response was cut off
files-received-response-invalid = Received-file service returned an invalid response
files-received-not-available = Received-file service is not available
files-received-fd-clone-failed = Could not duplicate the received-file service connection
files-received-fd-invalid = Received-file service connection is not usable
files-received-file = Received shared file
files-received-mount-starting = Shared file admitted; mount is starting
files-received-admitted = Shared file admitted
files-received-link-read-failed = Could not read the shared-file link
files-received-link-too-large = Shared-file link exceeds its bound
files-received-link-invalid-text = Shared-file link is not valid text
files-received-link-empty = Shared-file link is empty

## Application chrome and navigation

files-app-title = Files
files-back = Back
files-forward = Forward
files-up = Up one folder
files-view-list = List
files-view-grid = Grid
files-sort-by = Sort by
files-view-options = View options
files-path-placeholder = Type a path, e.g. ~/Documents
files-search = Search
files-search-placeholder = Search places, accounts and files
files-search-hint = Type to find a place, a remote account or a collaborative file
files-search-no-results = No results for “{ $query }”
files-search-result-count = { $count } { $count ->
        [one] result
       *[other] results
    }
files-a11y-search-results = Search results
files-search-result-gone = This result is no longer available
files-place-home = Home
files-place-favourites = Favourites
files-place-favorites = Favorites
files-place-system = System
files-place-remote = Remote
files-place-root = Root
files-place-trash = Trash
files-place-workspace = Workspace
files-place-documents = Documents
files-place-downloads = Downloads
files-place-pictures = Pictures
files-place-music = Music
files-place-videos = Videos

## List, empty/error state and accessibility

files-column-name = Name
files-column-size = Size
files-column-modified = Modified
files-try-again = Try Again
files-loading = Loading…
files-loading-folder = Loading { $path }…
files-loading-title = Opening folder…
files-loading-detail = Reading { $path }
files-directory-read-failed = Could not open this folder: { $error }
files-load-error-title = Couldn’t open this folder
files-load-error-detail = { $error } · { $path }
files-a11y-load-error = Couldn’t open this folder: { $error }
files-a11y-panel-details = { $title }. { $summary }. { $details }
files-a11y-dialog-close = { $summary }. Press Escape to close.
files-a11y-activity = Folder status
files-a11y-current-folder = Current folder: { $path }
files-a11y-places = Places
files-a11y-favourite = Favourite
files-a11y-system-location = System location
files-a11y-place-description = { $section }, { $path }
files-a11y-remote-place-description = Remote account, { $detail }, { $status }
files-remote-delete-confirm = Delete remote file
files-remote-delete-loss = The file is deleted on the server and cannot be restored from Files
files-remote-rename-confirm = Rename
files-remote-rename-effect = The item is renamed on the server
files-a11y-breadcrumbs = Breadcrumbs
files-a11y-current-breadcrumb = Current folder, { $path }. Press Enter to edit the path
files-a11y-open-folder = Open { $path }
files-empty-trash = Trash is empty
files-empty-folder = This folder is empty
files-item-count = { $count } { $count ->
        [one] item
       *[other] items
    }
files-selected-count = { $base }  ·  { $count } selected
files-a11y-list = Files
files-a11y-folder = Folder
files-a11y-file = File, { $size }
files-new-name-placeholder = New name

## Properties

files-property-type = Type: { $type }
files-property-location = Location: { $location }
files-property-size = Size: { $size }
files-property-modified = Modified: { $time }
files-property-dimensions = Dimensions: { $width } × { $height }
files-property-duration = Duration: { $duration }
files-property-pages = Pages: { $count }
files-property-codec = Codec: { $codec }
files-property-container = Container: { $container }
files-property-unknown = Unknown
files-properties-title = Properties — { $name }
files-properties-summary = Filesystem metadata

## Ordinary operation results

files-new-folder-default-name = New Folder
files-created-folder = Created folder
files-new-folder-failed = New folder failed: { $error }
files-permanently-deleted = Permanently deleted { $count } { $count ->
        [one] item
       *[other] items
    }
files-delete-failed = Delete failed: { $error }
files-moved-to-trash = Moved { $count } { $count ->
        [one] item
       *[other] items
    } to Trash
files-restored = Restored { $count } { $count ->
        [one] item
       *[other] items
    }
files-undo-move-trash = Undo Move to Trash
files-undo-trash-restored = Restored { $count } { $count ->
        [one] item
       *[other] items
    }
files-undo-trash-unavailable = Undo is no longer available because Trash changed
files-undo-trash-failed = Could not restore the trashed items: { $error }
files-restore-failed = Restore failed: { $error }
files-trash-already-empty = Trash is already empty
files-emptied-trash = Emptied Trash ({ $count })
files-empty-trash-failed = Empty Trash failed: { $error }
files-copied = Copied { $count } { $count ->
        [one] item
       *[other] items
    }
files-cut = Cut { $count } { $count ->
        [one] item
       *[other] items
    }
files-created-file = Created file
files-new-file-failed = New file failed: { $error }
files-added-favourite = Added to Favourites
files-removed-favourite = Removed from Favourites
files-moved-with-failures = Moved { $moved } to “{ $destination }” ({ $failed } failed)
files-moved-to-folder = Moved { $count } { $count ->
        [one] item
       *[other] items
    } to “{ $destination }”
files-nothing-to-move = Nothing to move
files-pasted = Pasted { $count } { $count ->
        [one] item
       *[other] items
    }
files-pasted-with-failures = Pasted { $count } ({ $failed } failed)
files-renamed = Renamed
files-rename-failed = Rename failed: { $error }
files-trash-read-only = Items in Trash can only be restored or deleted
files-favourite-unstorable = “{ $name }” cannot be a favourite: its name holds a line break
files-no-opener = No application is available to open “{ $name }”
files-op-copying = Copying
files-op-moving = Moving
files-op-trashing = Moving to Trash
files-op-restoring = Restoring
files-op-deleting = Deleting
files-op-emptying = Emptying Trash
files-op-extracting = Extracting
files-op-compressing = Compressing
files-op-items = { $done } of { $total } items
files-op-bytes = { $done } of { $total }
files-op-rate = { $rate }/s
files-op-left = { $time } left
files-op-seconds = { $seconds } s
files-op-minutes = { $minutes } min { $seconds } s
files-op-hours = { $hours } h { $minutes } min
files-op-waiting = { $count } more waiting
files-op-stopping = Stopping { $operation }…
files-op-busy = Wait for “{ $operation }” to finish: it is using “{ $name }”
files-op-cancel = Cancel
files-op-progress = Progress of the running file operation
files-paste-stopped = Paste stopped: { $count } pasted, { $left } not pasted, { $failed } failed
files-move-stopped = Move stopped: { $count } moved, { $left } left where they were, { $failed } failed
files-trash-stopped = Stopped: { $count } moved to Trash, { $left } left where they were
files-restore-stopped = Restore stopped: { $count } restored, { $left } still in Trash
files-delete-stopped = Deleting stopped: { $count } permanently deleted, { $left } still in Trash
files-extract-stopped = Extraction stopped: { $count } of { $total } archives extracted, nothing half-extracted was kept
files-compress-stopped = Compression stopped: no archive was created

## Context, view and sort menus

files-menu-open = Open
files-action-reveal = Show in Folder
files-menu-restore = Restore
files-menu-delete-permanently = Delete Permanently…
files-menu-empty-trash = Empty Trash…
files-menu-rename = Rename
files-action-rename-prompt = New name
files-menu-cut = Cut
files-menu-copy = Copy
files-menu-properties = Properties
files-menu-paste = Paste
files-menu-new-folder = New Folder
files-menu-new-file = New Document
files-menu-move-trash = Move to Trash
files-menu-add-favourite = Add to Favourites
files-menu-remove-favourite = Remove from Favourites
files-menu-hide-hidden = Hide Hidden Files
files-menu-show-hidden = Show Hidden Files
files-menu-sort-name = Sort by Name
files-menu-sort-size = Sort by Size
files-menu-sort-type = Sort by Type
files-menu-sort-date = Sort by Modified Date
files-menu-open-terminal = Open in Terminal
files-sort-name = Name
files-sort-size = Size
files-sort-type = Type
files-sort-date = Modified
files-sort-ascending = Ascending
files-sort-descending = Descending
files-new-from-template = New { $name }
files-drag-items = { $count } items

## Archives

files-archive-extract = Extract archive…
files-archive-extract-here = Extract Here
files-archive-compress = Compress to ZIP
files-archive-select-compress = Select files or folders to compress
files-archive-read-only = Archives are read-only until extracted
files-archive-open-after-extract = Extract this archive to open or edit files inside it
files-archive-select = Select a ZIP, TAR, or TAR.GZ archive to extract
files-archive-extracted =
    { $count ->
        [one] Extracted 1 file
       *[other] Extracted { $count } files
    }
files-archive-extracted-partial = Extracted { $count } files; { $failures }
files-archive-extract-failed = Could not extract archive: { $error }
files-archive-created = Created { $name }
files-archive-create-failed = Could not create archive: { $error }

## File-operation validation

files-folder-name-empty = Folder name cannot be empty
files-folder-name-slash = Folder name cannot contain '/'
files-name-empty = Name cannot be empty
files-name-slash = Name cannot contain '/'
files-no-parent = No parent directory
files-name-exists = “{ $name }” already exists
files-destination-inspect-failed = Cannot check “{ $path }”: { $error }
files-destination-names-exhausted = Too many files named “{ $name }” in “{ $path }”. Choose another name or folder.
files-source-no-name = Source has no file name
files-menu-send-nearby = Send to Nearby Device…
files-action-send-nearby-device = Send to { $device }
files-nearby-send-to-device = Send to { $device }
files-nearby-select-one = Select one file or folder to send.
files-nearby-loading-devices = Looking for your certified devices…
files-nearby-no-devices = No certified devices are online.
files-nearby-choose-device = Choose a certified device.
files-nearby-queueing = Preparing a secure Nearby Send…
files-nearby-accepted = Nearby Send accepted.
files-nearby-declined = Nearby Send declined.
files-nearby-cancelled = Nearby Send cancelled.
files-nearby-retrying = Retrying Nearby Send…
files-nearby-accept = Accept from { $device }
files-nearby-retry = Retry
files-nearby-consent-detail = Nothing is saved until you accept this exact transfer.
files-nearby-retry-detail = The source remains available, so this resumable transfer can be retried safely.
files-nearby-offer-title = { $device } wants to send you a file
files-nearby-offer-summary = Incoming: “{ $name }”
files-nearby-offer-size = Size: { $bytes } bytes
files-nearby-failed-title = Nearby Send failed
files-nearby-failed-device = Device: { $device }
files-nearby-choose-destination = Choose where to save
files-nearby-no-destinations = No approved writable workspace folder is available.
files-nearby-destination-count = Approved destinations: { $count }
files-nearby-save-to-destination = Save to { $destination }
files-nearby-save-and-remember = Save to { $destination } and use it for this session
files-share-not-available = Sharing is not available for this item
files-name-invalid = That name is not allowed
