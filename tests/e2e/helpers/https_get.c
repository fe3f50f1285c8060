/*
 * A small HTTPS client on libcurl with its default trust settings, the harness's proof that a
 * program in the test namespace reaches the stand-in by name and trusts it exactly as the
 * application's own HTTPS client does: the system CA bundle, peer and host name verified.
 *
 * Usage: https_get [-A USER_AGENT] [-H "Name: value"]... [-d BODY] URL
 * Prints "<status> <content type>" on the first line of standard output, then the body.
 * Exit status: 0 when a response arrived (whatever its status), otherwise libcurl's error code
 * (60, for instance, when the certificate is not trusted for the host), with its message on
 * standard error.
 */
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct buffer {
    char *data;
    size_t size;
};

static size_t collect(char *chunk, size_t size, size_t count, void *user) {
    struct buffer *b = user;
    size_t n = size * count;
    char *grown = realloc(b->data, b->size + n + 1);
    if (!grown) return 0;
    memcpy(grown + b->size, chunk, n);
    b->data = grown;
    b->size += n;
    b->data[b->size] = '\0';
    return n;
}

int main(int argc, char **argv) {
    const char *agent = NULL, *body = NULL, *url = NULL;
    struct curl_slist *headers = NULL;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-A") && i + 1 < argc)
            agent = argv[++i];
        else if (!strcmp(argv[i], "-H") && i + 1 < argc)
            headers = curl_slist_append(headers, argv[++i]);
        else if (!strcmp(argv[i], "-d") && i + 1 < argc)
            body = argv[++i];
        else if (!url)
            url = argv[i];
        else {
            fprintf(stderr, "usage: https_get [-A UA] [-H HEADER]... [-d BODY] URL\n");
            return 2;
        }
    }
    if (!url) {
        fprintf(stderr, "usage: https_get [-A UA] [-H HEADER]... [-d BODY] URL\n");
        return 2;
    }

    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL *curl = curl_easy_init();
    struct buffer received = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    if (agent) curl_easy_setopt(curl, CURLOPT_USERAGENT, agent);
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (body) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);

    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
        fprintf(stderr, "https_get: %s\n", curl_easy_strerror(rc));
    } else {
        long status = 0;
        char *type = NULL;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        printf("%ld %s\n", status, type ? type : "-");
        if (received.size) fwrite(received.data, 1, received.size, stdout);
    }
    free(received.data);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    return (int)rc;
}
